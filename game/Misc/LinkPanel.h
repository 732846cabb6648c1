#pragma once
// Opening a web page for the player (the privacy policy, the store page): in the browser
// when the device can start one; otherwise a panel shows the address, with "Copiar" to put it
// on the clipboard, so the player can open it by hand.
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"

namespace eng {
class Runtime;
}

namespace game {

namespace link_text {
inline constexpr std::string_view kTitle = "Abra este endereço no seu navegador";
inline constexpr std::string_view kWhy =
    "Não foi possível abrir o navegador neste aparelho. Copie o endereço abaixo e abra-o no seu navegador.";
inline constexpr std::string_view kCopy = "Copiar";
inline constexpr std::string_view kCopied = "Copiado!";
inline constexpr std::string_view kCannotCopy = "Não foi possível copiar: selecione e copie o endereço à mão.";
inline constexpr std::string_view kClose = "Fechar";
}  // namespace link_text

class LinkPanel final : public eng::Component {
 public:
  eng::Ref<eng::Text> address;
  eng::Ref<eng::Text> copyLabel;
  eng::Ref<eng::Text> note;

  void Show(std::string_view url);
  void Copy();
  void Close();
  bool Shown() const;
  const std::string& Url() const { return url_; }

  // The runtime's panel (made on first use, above every other screen).
  static LinkPanel& Of(eng::Runtime& rt);

  void OnDestroy() override;

 private:
  std::string url_;
};

// Opens `url` in the browser, or shows it on the link panel when that is not possible. True
// when the browser was started.
bool OpenLinkForPlayer(eng::Runtime& rt, std::string_view url);

}  // namespace game
