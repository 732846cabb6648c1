#include "game/BASE/NamePlate/NamePlateConfig.h"

#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

void NamePlateConfig::Start() {
  EntityController* e = GetComponent<EntityController>();
  e_ = e;
  player = GetComponent<Player>();
  if (!e) return;
  destroyedListener_ = e->OnDestroyed.Add([this] { GetRuntime().Destroy(this); });
  if (e->IsOwner() || namePlateTemplate.empty()) {  // no plate over one's own head (nor on a peer that draws nothing)
    GetRuntime().Destroy(this);
    return;
  }
  eng::GameObject* instance = GetRuntime().Instantiate(namePlateTemplate);
  if (!instance) return;
  plate = instance;
  plateTransform = &instance->GetTransform();
  if (eng::Transform* g = instance->GetTransform().FindDeep("Ghost")) ghost = &g->GetGameObject();
  ShowName();
  ShowGhost();
  nameListener_ = e->Name.OnValueChanged.Add([this](const eng::FixedString32&, const eng::FixedString32&) { ShowName(); });
  passiveListener_ = e->PassiveMode.OnValueChanged.Add([this](const bool&, const bool&) { ShowGhost(); });
}

void NamePlateConfig::ShowName() {
  eng::GameObject* p = plate.Get();
  EntityController* e = e_.Get();
  if (!p || !e) return;
  if (eng::Text* text = p->GetComponentInChildren<eng::Text>(true)) text->SetText(e->Name.Value().View());
}

void NamePlateConfig::ShowGhost() {
  eng::GameObject* g = ghost.Get();
  EntityController* e = e_.Get();
  if (g && e && g->ActiveSelf() != e->PassiveMode.Value()) g->SetActive(e->PassiveMode.Value());
}

void NamePlateConfig::LateUpdate() {
  eng::Transform* pt = plateTransform.Get();
  if (!pt) return;
  const eng::Vec3 at = GetTransform().Position() + eng::Vec3(0, kHeight, 0);
  pt->SetPosition(at);
  if (const eng::Camera* camera = eng::Camera::MainOf(GetRuntime())) {
    const eng::Vec3 away = at - camera->GetTransform().Position();
    if (away.SqrMagnitude() > 0) pt->SetRotation(eng::Quat::LookRotation(away));
  }
}

void NamePlateConfig::OnDestroy() {
  if (EntityController* e = e_.Get()) {
    e->OnDestroyed.Remove(destroyedListener_);
    e->Name.OnValueChanged.Remove(nameListener_);
    e->PassiveMode.OnValueChanged.Remove(passiveListener_);
  }
  if (eng::GameObject* p = plate.Get()) GetRuntime().Destroy(p);
}

}  // namespace game
