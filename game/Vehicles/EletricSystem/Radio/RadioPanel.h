#pragma once
// The radio's panel, opened from the driving panel's "Rádio" option: the song's address,
// "Tocar" and "Parar", and the volume. It asks the server for the car's radio; what the
// server refuses changes nothing.
#include "engine/core/Object.h"

namespace eng {
class GameObject;
class InputField;
class Runtime;
class Slider;
class Text;
}  // namespace eng

namespace game {

class MusicSystem;

class RadioPanel : public eng::Component {
 public:
  static RadioPanel* Instance();

  eng::Ref<eng::GameObject> panel;
  eng::Ref<eng::InputField> address;
  eng::Ref<eng::Slider> volume;
  eng::Ref<eng::Text> status;
  eng::Ref<MusicSystem> radio;

  // Opens the panel for `music` (closes it when it is already open for it).
  void Toggle(MusicSystem* music);
  void Play();
  void Stop();
  bool Shown() const;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
};

RadioPanel& BuildRadioPanel(eng::Runtime& rt);

}  // namespace game
