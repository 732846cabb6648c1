/*
 * Reads the emote catalogue from JSON, keeps it in one holder per runtime, and fits emote support
 * onto character templates. BuildEmoteHolder registers the prop templates first, because parsing
 * checks prop names against the known ones, then creates the holder and fills its catalogue
 * through LoadEmoteCatalogue and ParseEmoteCatalogue. Parsing checks the animator layer, state and
 * base clip before it reads any emote, so a finished catalogue matches the controller it was
 * checked with. Other code reaches the result through Instance and GetEmoteByID, where an id is
 * simply the emote's position in the list.
 */
#include "game/Entities/Human/EmoteSystem/EmoteHolder.h"

#include <fmt/format.h>

#include "engine/anim/AnimationLibrary.h"
#include "engine/content/Content.h"
#include "engine/content/ContentReader.h"
#include "engine/core/MathJson.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/EmoteSystem/EmoteController.h"
#include "game/Entities/Human/EmoteSystem/EmoteProps.h"

namespace game {
namespace {

struct InstanceTag {};
// The slot belongs to the current runtime, so two runtimes in one process each have their own
// holder.
eng::Ref<EmoteHolder>& Slot() { return eng::PerRuntime<eng::Ref<EmoteHolder>, InstanceTag>(); }

// One matching curve is enough. "Hip" must match the whole bone name, while "Leg" may stand
// anywhere in it, so "LeftUpLeg" and "LeftLeg" both count; the comparison is case-sensitive. The
// result becomes the emote's fullBody flag.
bool PosesLegs(const eng::AnimationClip& clip) {
  for (const eng::BoneCurve& b : clip.bones)
    if (b.bone == "Hip" || b.bone.find("UpLeg") != std::string::npos || b.bone.find("Leg") != std::string::npos)
      return true;
  return false;
}

}  // namespace

// Each check relies on Fail and FailAt not returning: the controller is dereferenced and the layer
// and state are used as indices right after their checks.
EmoteCatalogue ParseEmoteCatalogue(const eng::ContentReader& r, const eng::AnimationLibrary& animation,
                                   std::string_view controllerName) {
  EmoteCatalogue c;
  r.Read("layer", c.layer, eng::NumberRange::AtLeast(1));
  auto controller = animation.Controller(controllerName);
  if (!controller) r.Fail(fmt::format("no animator controller '{}'", controllerName));
  const eng::AnimatorController& graph = controller->Graph();
  // The read above already refuses layer 0 and below, so this upper bound completes the range
  // check before the index is used. With 8 layers, 1 to 7 pass and 8 is refused.
  if (c.layer >= static_cast<int>(graph.layers.size()))
    r.FailAt("layer", fmt::format("controller '{}' has {} layers", controllerName, graph.layers.size()));
  const eng::AnimatorLayer& layer = graph.layers[static_cast<std::size_t>(c.layer)];
  const int state = layer.FindState(kEmoteState);
  if (state < 0) r.FailAt("layer", fmt::format("layer {} has no state '{}'", c.layer, kEmoteState));
  // Emotes replace the base clip, so a state that plays another clip would leave them nothing to
  // replace; this is caught at load instead of at the first emote.
  const eng::AnimationClip* clip = graph.Clip(layer.states[static_cast<std::size_t>(state)].motion.clip);
  if (!clip || clip->name != kEmoteBaseClip)
    r.FailAt("layer", fmt::format("the state '{}' does not play '{}'", kEmoteState, kEmoteBaseClip));
  for (const eng::ContentReader& e : r.Array("emotes", 1, 256)) {
    Emote emote;
    // The id is the position in the array: the third entry gets id 2. Reordering or inserting
    // entries renumbers the ones after them, and since ids are what peers replicate, all of them
    // need the same order.
    emote.id = static_cast<int>(c.emotes.size());
    e.Read("name", emote.emoteName);
    if (emote.emoteName.empty()) e.FailAt("name", "expected a non-empty name");
    std::string clipName;
    e.Read("clip", clipName);
    emote.emoteAnim = animation.Clip(clipName);
    if (!emote.emoteAnim) e.FailAt("clip", fmt::format("no clip '{}' in content/anim", clipName));
    // Derived from the clip's curves and not read from the file, so it follows the animation when
    // that is changed.
    emote.fullBody = PosesLegs(*emote.emoteAnim);
    e.Optional("icon", emote.emoteIcon);
    e.Optional("willEnd", emote.willEnd);
    e.Optional("canSelect", emote.canSelect);
    if (auto prop = e.OptionalObject("prop")) {
      Prop p;
      prop->Read("visual", p.propVisual);
      // An unknown visual is refused here, so an emote with a prop always names one that
      // RegisterEmotePropTemplates provides.
      if (!IsEmotePropTemplate(p.propVisual)) prop->FailAt("visual", fmt::format("no prop '{}'", p.propVisual));
      prop->ReadJson("position", emote.propLocalPosition, false);
      prop->ReadJson("rotation", emote.propLocalRotation, false);
      // The offsets are stored twice, on the emote and on its prop, and must stay equal.
      p.positionOffset = emote.propLocalPosition;
      p.rotationOffset = emote.propLocalRotation;
      prop->RejectUnknownFields();
      emote.propToHold = p;
    }
    // Must come after every read of this entry: a field counts as known once it has been asked
    // for, so a new field has to be read above this line.
    e.RejectUnknownFields();
    c.emotes.push_back(std::move(emote));
  }
  r.RejectUnknownFields();
  return c;
}

EmoteCatalogue LoadEmoteCatalogue(const eng::Content& content, const eng::AnimationLibrary& animation,
                                  std::string_view controller) {
  const eng::ContentDocument doc = content.LoadJson("emotes/emotes.json");
  return ParseEmoteCatalogue(doc.Reader(), animation, controller);
}

EmoteHolder* EmoteHolder::Instance() { return Slot().Get(); }

// The value -1, used for no emote, falls under the range check and gives null, as does any id past
// the end, so callers can pass a replicated value directly.
const Emote* EmoteHolder::GetEmoteByID(int id) const {
  if (id < 0 || id >= Count()) return nullptr;
  return &catalogue.emotes[static_cast<std::size_t>(id)];
}

void EmoteHolder::Awake() {
  // A second holder leaves the slot untouched and destroys its whole game object, not just this
  // component, so nothing else should share that object.
  if (Slot().Valid() && Slot().Get() != this) {
    GetRuntime().Destroy(&GetGameObject());
    return;
  }
  Slot() = this;
  // Only a holder without a parent is marked to survive loads; one placed under another object
  // shares that object's lifetime.
  if (!GetTransform().Parent()) GetRuntime().KeepAcrossLoads(GetGameObject());
}

void EmoteHolder::OnDestroy() {
  // The check matters for duplicates: when a rejected holder is destroyed, it must not clear the
  // slot of the one still in use.
  if (Slot().Get() == this) Slot().Reset();
}

EmoteHolder& BuildEmoteHolder(eng::Runtime& rt) {
  // Repeated calls return the same holder and do not read the catalogue again.
  if (EmoteHolder* existing = EmoteHolder::Instance()) return *existing;
  RegisterEmotePropTemplates(rt);
  EmoteHolder* out = nullptr;
  rt.Build("Emotes", [&](eng::GameObject& go) {
    out = &go.AddComponent<EmoteHolder>();
    const CharacterContent* c = CharacterContent::Of(rt);
    // Without character content, animations or characters the catalogue stays empty, so Count is 0
    // and every id is refused. Only the first character's controller is checked, so the others
    // need the same emote layer and state.
    if (c && c->animation && !c->characters.empty())
      out->catalogue = LoadEmoteCatalogue(eng::Content(), *c->animation, c->characters.front().controller);
  });
  return *out;
}

void AddEmotesToTemplates(eng::Runtime& rt, const std::vector<std::string>& templates) {
  for (const std::string& name : templates) {
    const eng::TemplateBuilder* existing = rt.Templates().Find(name);
    if (!existing) continue;
    // The old builder is copied before Register puts a new one under the same name, and the lambda
    // owns that copy. The new builder runs the old one first and then adds the controller. Each
    // call wraps once more, so a name should be passed only once or the character gets two
    // controllers.
    eng::TemplateBuilder inner = *existing;
    rt.Templates().Register(name, [inner](eng::GameObject& root) {
      inner(root);
      root.AddComponent<EmoteController>();
    });
  }
}

}  // namespace game
