/*
 * Shows the state of IEatDeliverySystem on a phone screen and passes the player's button presses
 * back to it. BuildIEatApp creates the panels and stores references to them in the app component;
 * Update then reads the system and switches panels and texts to match. A press changes nothing on
 * the screen directly: it goes through an app method to the system, and the next Update shows the
 * result. Jobs, offers and payments are read from the system, with no copy kept here. Without a
 * system, presses do nothing and the panels stay as they were.
 */
#include "game/PhoneSystem/IEatApp/IEatApp.h"

#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiFactory.h"
#include "game/PhoneSystem/NuberApp/NuberApp.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"

namespace game {
namespace {

// Writes only when the text differs, because Update calls this repeatedly with mostly unchanged
// values. An unset reference is skipped.
void SetText(const eng::Ref<eng::Text>& t, const std::string& text) {
  if (eng::Text* label = t.Get(); label && label->GetText() != text) label->SetText(text);
}

// Compares with the object's own active flag, so repeated calls with the same value never reach
// SetActive.
void SetShown(const eng::Ref<eng::GameObject>& go, bool shown) {
  if (eng::GameObject* o = go.Get(); o && o->ActiveSelf() != shown) o->SetActive(shown);
}

}  // namespace

IEatDeliverySystem* IEatApp::System() const { return IEatDeliverySystem::Instance(); }

// The last app initialized takes the instance slot. Availability is switched off here, so the
// player has to opt in before waiting for orders.
void IEatApp::Initialize() {
  InstanceSlot() = this;
  if (IEatDeliverySystem* s = System()) s->SetAvailable(false);
}

// Clears the slot only if it still holds this app; otherwise destroying an older app would
// unregister the newer one.
void IEatApp::OnDestroy() {
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

void IEatApp::SetAvailable(bool on) {
  if (IEatDeliverySystem* s = System()) s->SetAvailable(on);
}
void IEatApp::AcceptJob() {
  if (IEatDeliverySystem* s = System()) s->AcceptJob();
}
void IEatApp::RefuseJob() {
  if (IEatDeliverySystem* s = System()) s->RefuseJob();
}
void IEatApp::CancelJob() {
  if (IEatDeliverySystem* s = System()) s->CancelJob();
}
// "Receber" passes false and the advert button passes true; the amount paid is left to the system.
void IEatApp::RecieveCash(bool triple) {
  if (IEatDeliverySystem* s = System()) s->RecieveCash(triple);
}

void IEatApp::Update() {
  IEatDeliverySystem* s = System();
  if (!s) return;
  const bool working = s->activeJob.has_value();
  SetShown(available, s->available());
  // Hidden during a job and while a payment waits, even though the player is not available then,
  // so this panel does not appear along with those.
  SetShown(unavailable, !s->available() && !working && !s->jobFinished);
  SetShown(cancel, working);
  SetShown(AvailableJobPanel, s->availableJob.has_value());
  SetShown(RecieveMoney, s->jobFinished.has_value());
  if (s->availableJob) {
    SetText(value, NuberApp::MoneyText(s->availableJob->Value));
    SetText(amountOfDeliveries, DeliveryAmountT + std::to_string(s->availableJob->DeliveryPoints.size()));
    SetText(restaurant, "Retirada: " + s->PickupName(*s->availableJob));
  }
  if (s->jobFinished) {
    SetText(money, NuberApp::MoneyText(s->jobFinished->Value));
    // Display only: a Value of 50 shows as the money text for 100.
    SetText(doubleMoney, NuberApp::MoneyText(2 * s->jobFinished->Value));
  }
  // The active job is read only while one exists. Before pickup the line names the restaurant;
  // afterwards it counts down, so two left gives "Entregas restantes: 2".
  if (working)
    SetText(status, s->activeJob->pickedUp
                        ? "Entregas restantes: " + std::to_string(s->activeJob->deliveriesLeft)
                        : "Retire o pedido em " + s->PickupName(*s->activeJob) + ".");
}

IEatApp& BuildIEatApp(PhoneScreen& p) {
  using namespace phone_ui;
  eng::GameObject& screen = AddAppScreen(p, "iEat", "iEat");
  IEatApp& app = screen.AddComponent<IEatApp>();
  app.Name = "iEat";
  app.icon = {"builtin:rounded", {0.22f, 0.6f, 0.3f, 1}, "i"};
  // The handlers capture this reference instead of the raw app and test it on each press.
  eng::Ref<IEatApp> self(&app);
  const eng::Rgba green{0.16f, 0.55f, 0.42f, 1}, grey{0.3f, 0.33f, 0.4f, 1}, red{0.62f, 0.2f, 0.2f, 1};

  eng::GameObject& on = eng::ui::CreateElement(screen, "Disponivel").GetGameObject();
  eng::RectOf(on).Stretch();
  Label(on, "Estado", "Você está disponível para entregas.", {0, 300}, {400, 60}, 24);
  Button(on, "FicarIndisponivel", "Ficar indisponível", {0, 230}, {300, 60}, grey).OnClick.Add([self] {
    if (self) self->SetAvailable(false);
  });
  Label(on, "Aguarde", "Aguardando pedidos...", {0, 160}, {400, 40}, 22);
  app.available = &on;

  eng::GameObject& off = eng::ui::CreateElement(screen, "Indisponivel").GetGameObject();
  eng::RectOf(off).Stretch();
  Label(off, "Estado", "Você está indisponível.", {0, 300}, {400, 60}, 24);
  Button(off, "FicarDisponivel", "Ficar disponível", {0, 230}, {300, 60}, green).OnClick.Add([self] {
    if (self) self->SetAvailable(true);
  });
  app.unavailable = &off;

  eng::GameObject& offer = Panel(screen, "Pedido", {1, 1, 1, 0.12f});
  eng::RectOf(offer).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {410, 380});
  Label(offer, "Titulo", "Nova entrega", {0, 150}, {380, 40}, 26).Bold = true;
  app.value = &Label(offer, "Valor", "", {0, 95}, {380, 60}, 44);
  app.value->Bold = true;
  app.amountOfDeliveries = &Label(offer, "Entregas", "", {0, 40}, {380, 36}, 26);
  app.restaurant = &Label(offer, "Restaurante", "", {0, -5}, {380, 60}, 22);
  Button(offer, "Aceitar", "Aceitar", {-95, -130}, {170, 64}, green).OnClick.Add([self] {
    if (self) self->AcceptJob();
  });
  Button(offer, "Recusar", "Recusar", {95, -130}, {170, 64}, red).OnClick.Add([self] {
    if (self) self->RefuseJob();
  });
  // Starts hidden, like the delivery and payment panels, until Update finds a matching job.
  offer.SetActive(false);
  app.AvailableJobPanel = &offer;

  eng::GameObject& working = eng::ui::CreateElement(screen, "EmEntrega").GetGameObject();
  eng::RectOf(working).Stretch();
  app.status = &Label(working, "Situacao", "", {0, 260}, {400, 90}, 24);
  Button(working, "CancelarEntrega", "Cancelar entrega", {0, 160}, {300, 60}, red).OnClick.Add([self] {
    if (self) self->CancelJob();
  });
  working.SetActive(false);
  app.cancel = &working;

  eng::GameObject& pay = Panel(screen, "Pagamento", {0.1f, 0.3f, 0.22f, 0.97f});
  eng::RectOf(pay).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {410, 520});
  Label(pay, "Titulo", "Entregas concluídas!", {0, 200}, {380, 50}, 30).Bold = true;
  app.money = &Label(pay, "Valor", "", {0, 120}, {380, 60}, 44);
  app.money->Bold = true;
  Button(pay, "Receber", "Receber", {0, 30}, {300, 64}, green).OnClick.Add([self] {
    if (self) self->RecieveCash(false);
  });
  app.doubleMoney = &Label(pay, "ValorEmDobro", "", {0, -70}, {380, 40}, 28);
  eng::Button& twice = Button(pay, "ReceberEmDobro", "Em dobro com anúncio", {0, -135}, {320, 60}, grey);
  twice.SetInteractable(false);
  twice.OnClick.Add([self] {
    if (self) self->RecieveCash(true);
  });
  app.doublePay = &twice;
  pay.SetActive(false);
  app.RecieveMoney = &pay;

  AddPhoneApp(p, app, "iEat");
  return app;
}

}  // namespace game
