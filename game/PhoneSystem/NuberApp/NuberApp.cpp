/*
 * Mirrors the state of NuberSystem onto the taxi screen and hands button presses back to it.
 * BuildNuberApp creates the widgets, stores references to them in the app and wires the buttons.
 * From then on Update reads the system and decides which panels show and what they say, so a press
 * becomes visible only through the state it changes there. The one piece of ride data kept here is
 * the last offer drawn, which tells Update when the offer's labels need writing again.
 */
#include "game/PhoneSystem/NuberApp/NuberApp.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiFactory.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/Jobs/JobMarker.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"

namespace game {
namespace {

// Falls back to Brazilian Portuguese when there is no runtime or no device, so the text helpers
// also work without either.
const eng::Culture& CultureOf() {
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  return device ? device->App().CurrentCulture() : eng::Culture::PtBR();
}

// Writes only on a difference, because Update calls this every frame with mostly unchanged text. A
// label that is not set is skipped.
void SetText(const eng::Ref<eng::Text>& t, const std::string& text) {
  if (eng::Text* label = t.Get(); label && label->GetText() != text) label->SetText(text);
}

// Same idea for visibility: SetActive is called only on a real change, and an object that is not
// set is skipped.
void SetShown(const eng::Ref<eng::GameObject>& go, bool shown) {
  if (eng::GameObject* o = go.Get(); o && o->ActiveSelf() != shown) o->SetActive(shown);
}

}  // namespace

std::string NuberApp::MoneyText(float v) { return "R$ " + eng::FormatNumber(v, "0.00", CultureOf()); }

// Below 1000 the distance is in whole metres; from 1000 on it is divided down to kilometres with
// one decimal, so 1234 becomes 1.234 and reads "1,2km" in Portuguese.
std::string NuberApp::PassengerDistanceText(float metres) const {
  if (metres < 1000) return PassengerAtT + " ( " + eng::FormatNumber(metres, "0", CultureOf()) + "m )";
  return PassengerAtT + " ( " + eng::FormatNumber(metres / 1000.0f, "0.0", CultureOf()) + "km )";
}

std::string NuberApp::RideDistanceText(float metres) const {
  if (metres < 1000) return RideDistanceT + " ( " + eng::FormatNumber(metres, "0", CultureOf()) + " M )";
  return RideDistanceT + " ( " + eng::FormatNumber(metres / 1000.0f, "0.0", CultureOf()) + " Km )";
}

NuberSystem* NuberApp::System() const { return NuberSystem::Instance(); }

void NuberApp::Initialize() {
  InstanceSlot() = this;
  if (NuberSystem* s = System()) s->SetAvailable(false);
}

void NuberApp::OnDestroy() {
  // Clears the slot only if it still points here, so destroying an old app does not unregister one
  // that has since taken its place.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

// This and the four handlers below only forward to the system; with no system in the world a press
// does nothing.
void NuberApp::SetAvailable(bool on) {
  if (NuberSystem* s = System()) s->SetAvailable(on);
}
void NuberApp::AcceptJob() {
  if (NuberSystem* s = System()) s->AcceptJob();
}
void NuberApp::RefuseJob() {
  if (NuberSystem* s = System()) s->RefuseJob();
}
void NuberApp::CancelJob() {
  if (NuberSystem* s = System()) s->CancelJob();
}
void NuberApp::RecieveCash(bool triple) {
  if (NuberSystem* s = System()) s->RecieveCash(triple);
}

// Fills in the parts of an offer that stay the same while it stands. The distance to the passenger
// changes as the player moves, so Update writes that one itself.
void NuberApp::ShowOffer(const TaxiJob& job) {
  SetText(value, MoneyText(job.Value));
  const NuberSystem* s = System();
  // The passenger is an index into the system's name list; one outside the list, such as -1, gives
  // an empty name.
  SetText(passagerName, s && job.npc >= 0 && job.npc < static_cast<int>(s->npcs.size())
                            ? s->npcs[static_cast<std::size_t>(job.npc)]
                            : std::string());
  SetText(destinationDistance, RideDistanceText(job.Distance));
}

// Each panel is switched by its own condition, so the offer can show together with the on-duty
// panel. Without a system the screen stays as it was.
void NuberApp::Update() {
  NuberSystem* s = System();
  if (!s) return;
  const bool working = s->activeJob.has_value();
  SetShown(available, s->available());
  // Being off duty is not enough: during a ride, or while a finished one waits to be paid, the
  // cancel or pay panel takes this one's place.
  SetShown(unavailable, !s->available() && !working && !s->jobFinished);
  SetShown(cancel, working);
  SetShown(AvailableJobPanel, s->availableJob.has_value());
  SetShown(RecieveMoney, s->jobFinished.has_value());
  if (s->availableJob) {
    // Compares the job held by the system with the one last drawn. An empty shownOffer_ differs
    // from any job, so a first offer is always drawn.
    if (shownOffer_ != s->availableJob) {
      shownOffer_ = s->availableJob;
      ShowOffer(*shownOffer_);
    }
    // How far the passenger waits, from where the player is now.
    const Player* p = Player::Owner();
    // Needs both a local player and a start point; if either is missing the label keeps its last
    // text. The distance is a straight line, not a route.
    if (p && s->availableJob->StartPoint)
      SetText(passagerDistance,
              PassengerDistanceText(eng::Vec3::Distance(p->GetTransform().Position(), s->availableJob->StartPoint->Position())));
  } else {
    // Forgetting the old offer makes the next one draw again even if it equals the last.
    shownOffer_.reset();
  }
  if (s->jobFinished) {
    SetText(money, MoneyText(s->jobFinished->Value));
    // A fare of 435 shows as "R$ 435,00" above and "R$ 870,00" here.
    SetText(doubleMoney, MoneyText(2 * s->jobFinished->Value));
  }
  if (working) {
    // The fallback is worded to fit both status sentences, for example "Busque o passageiro no
    // ponto marcado."
    const std::string who = s->activeJob->npc >= 0 && s->activeJob->npc < static_cast<int>(s->npcs.size())
                                ? s->npcs[static_cast<std::size_t>(s->activeJob->npc)]
                                : std::string("o passageiro");
    // Whether the passenger is aboard is read from the destination marker: while it is not shown,
    // the ride is still in the pickup stage.
    const bool aboard = s->destinationMarker && s->destinationMarker->Shown();
    SetText(status, aboard ? "Leve " + who + " até o destino marcado." : "Busque " + who + " no ponto marcado.");
  }
}

NuberApp& BuildNuberApp(PhoneScreen& p) {
  using namespace phone_ui;
  eng::GameObject& screen = AddAppScreen(p, "Nuber", "Nuber");
  NuberApp& app = screen.AddComponent<NuberApp>();
  app.Name = "Nuber";
  app.icon = {"builtin:rounded", {0.93f, 0.66f, 0.08f, 1}, "T"};
  // The click handlers capture this reference rather than the app itself, so a click after the app
  // is gone does nothing.
  eng::Ref<NuberApp> self(&app);
  const eng::Rgba green{0.16f, 0.55f, 0.42f, 1}, grey{0.3f, 0.33f, 0.4f, 1}, red{0.62f, 0.2f, 0.2f, 1};

  // The on-duty widgets share one parent, so Update shows or hides them together through a single
  // object. The other states are built the same way.
  eng::GameObject& on = eng::ui::CreateElement(screen, "Disponivel").GetGameObject();
  eng::RectOf(on).Stretch();
  Label(on, "Estado", "Você está disponível para corridas.", {0, 300}, {400, 60}, 24);
  Button(on, "FicarIndisponivel", "Ficar indisponível", {0, 230}, {300, 60}, grey).OnClick.Add([self] {
    if (self) self->SetAvailable(false);
  });
  Label(on, "Aguarde", "Aguardando chamados...", {0, 160}, {400, 40}, 22);
  app.available = &on;

  eng::GameObject& off = eng::ui::CreateElement(screen, "Indisponivel").GetGameObject();
  eng::RectOf(off).Stretch();
  Label(off, "Estado", "Você está indisponível.", {0, 300}, {400, 60}, 24);
  Button(off, "FicarDisponivel", "Ficar disponível", {0, 230}, {300, 60}, green).OnClick.Add([self] {
    if (self) self->SetAvailable(true);
  });
  app.unavailable = &off;

  eng::GameObject& offer = Panel(screen, "Chamado", {1, 1, 1, 0.12f});
  eng::RectOf(offer).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {410, 380});
  Label(offer, "Titulo", "Nova corrida", {0, 150}, {380, 40}, 26).Bold = true;
  app.value = &Label(offer, "Valor", "", {0, 95}, {380, 60}, 44);
  app.value->Bold = true;
  app.passagerName = &Label(offer, "Nome", "", {0, 45}, {380, 36}, 26);
  app.passagerDistance = &Label(offer, "Distancia", "", {0, 5}, {380, 34}, 22);
  app.destinationDistance = &Label(offer, "Corrida", "", {0, -30}, {380, 34}, 22);
  Button(offer, "Aceitar", "Aceitar", {-95, -130}, {170, 64}, green).OnClick.Add([self] {
    if (self) self->AcceptJob();
  });
  Button(offer, "Recusar", "Recusar", {95, -130}, {170, 64}, red).OnClick.Add([self] {
    if (self) self->RefuseJob();
  });
  // Hidden until Update finds an offer; the ride and pay panels below start hidden for the same
  // reason.
  offer.SetActive(false);
  app.AvailableJobPanel = &offer;

  eng::GameObject& riding = eng::ui::CreateElement(screen, "EmCorrida").GetGameObject();
  eng::RectOf(riding).Stretch();
  app.status = &Label(riding, "Situacao", "", {0, 260}, {400, 90}, 24);
  Button(riding, "CancelarCorrida", "Cancelar corrida", {0, 160}, {300, 60}, red).OnClick.Add([self] {
    if (self) self->CancelJob();
  });
  riding.SetActive(false);
  app.cancel = &riding;

  eng::GameObject& pay = Panel(screen, "Pagamento", {0.1f, 0.3f, 0.22f, 0.97f});
  eng::RectOf(pay).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {410, 520});
  Label(pay, "Titulo", "Corrida concluída!", {0, 200}, {380, 50}, 30).Bold = true;
  app.money = &Label(pay, "Valor", "", {0, 120}, {380, 60}, 44);
  app.money->Bold = true;
  Button(pay, "Receber", "Receber", {0, 30}, {300, 64}, green).OnClick.Add([self] {
    if (self) self->RecieveCash(false);
  });
  app.doubleMoney = &Label(pay, "ValorEmDobro", "", {0, -70}, {380, 40}, 28);
  // Twice the fare is the reward of an advert; until adverts come it is not offered.
  eng::Button& twice = Button(pay, "ReceberEmDobro", "Em dobro com anúncio", {0, -135}, {320, 60}, grey);
  twice.SetInteractable(false);
  twice.OnClick.Add([self] {
    if (self) self->RecieveCash(true);
  });
  app.doublePay = &twice;
  pay.SetActive(false);
  app.RecieveMoney = &pay;

  // Comes after app.icon is set, because the home screen button copies its letter and colour at
  // this point.
  AddPhoneApp(p, app, "Nuber");
  return app;
}

}  // namespace game
