#pragma once
// The boot scene (scene 0, "Boot"): the version holder on its own object kept across loads,
// the consent dialog and the loading bar. The menu follows once the player has answered
// (or at once on later starts).
#include <string_view>

namespace eng {
class Button;
class Image;
class Runtime;
}  // namespace eng

namespace game {

class GDPRLOADING;
class LoadingCheckUps;

inline constexpr std::string_view kBootSceneName = "Boot";

namespace boot_text {
inline constexpr std::string_view kConsentTitle = "Sua privacidade";
inline constexpr std::string_view kConsentBody =
    "Usamos anúncios para manter o jogo gratuito. Você aceita receber anúncios personalizados, "
    "escolhidos a partir dos seus dados de uso? Você pode mudar de ideia lendo a nossa política de "
    "privacidade.";
inline constexpr std::string_view kAccept = "Aceitar";
inline constexpr std::string_view kDecline = "Recusar";
inline constexpr std::string_view kPrivacyPolicy = "Política de privacidade";
inline constexpr std::string_view kLoading = "Carregando...";
}  // namespace boot_text

struct BootScreens {
  LoadingCheckUps* checkUps = nullptr;
  GDPRLOADING* consent = nullptr;
  eng::Button* accept = nullptr;
  eng::Button* decline = nullptr;
  eng::Button* privacyPolicy = nullptr;
  eng::Image* logo1 = nullptr;
  eng::Image* logo2 = nullptr;
};

// The boot scene's objects; call from the scene's builder.
BootScreens BuildBootScene(eng::Runtime& rt);
// Registers scene 0 ("Boot") with BuildBootScene as its builder.
void RegisterBootScene(eng::Runtime& rt);

}  // namespace game
