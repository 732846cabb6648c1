/*
 * Turns command-line arguments into a GameOptions and writes the help text. Small parsers that
 * accept a whole string or refuse it do the reading, and ParseGameOptions adds the range for each
 * flag and a Portuguese message naming the problem. It checks a flag's value as it meets it, and
 * leaves the rules that join several flags until the list is done, so those rules do not depend on
 * argument order. Use the options when it returns true, since a failure can leave them partly
 * filled.
 */
#include "apps/game/GameOptions.h"

#include <charconv>
#include <cmath>

namespace gameapp {

// Succeeds when the number takes up the whole string: "12" passes, while "12x", " 12", "+12" and
// "" fail, as does a value too big for long long. out can change on failure, as with "12x", which
// stores 12.
bool ParseInt(const std::string& s, long long& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// from_chars also reads "inf" and "nan". isfinite turns them away, so callers can use plain range
// checks such as d < 0, which nan would slip past.
bool ParseDouble(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

bool ParseHostPort(const std::string& text, std::string& host, int& port) {
  // Splits at the last colon, so "a:b:80" gives host "a:b" and port 80. A colon at position 0
  // means an empty host. host and port are written after both have passed.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  long long p = 0;
  if (!ParseInt(text.substr(colon + 1), p) || p < 1 || p > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<int>(p);
  return true;
}

bool ParseRoomdAddress(const std::string& text, std::string& host, int& port, bool& tls) {
  std::string rest = text;
  bool secure = false;
  if (rest.rfind("https://", 0) == 0) {
    secure = true;
    rest = rest.substr(8);
  } else if (rest.rfind("http://", 0) == 0) {
    rest = rest.substr(7);
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string h;
  int p = 0;
  // ParseHostPort accepts any text before the last colon, so a path, user name or space left in
  // the host is caught here.
  if (!ParseHostPort(rest, h, p) || h.find_first_of("/@ ") != std::string::npos) return false;
  host = h;
  port = p;
  tls = secure;
  return true;
}

// Leaves the scheme out for a plain connection, which ParseRoomdAddress reads back as tls false.
std::string RoomdAddressText(const std::string& host, int port, bool tls) {
  return std::string(tls ? "https://" : "") + host + ":" + std::to_string(port);
}

std::string GameUsage() {
  // Written by hand, apart from the parser: a new flag or a changed default has to be entered here
  // too.
  return "uso: game [opções]\n"
         "  Abre o jogo numa janela e mostra o menu.\n"
         "  --headless              sem janela: o mesmo jogo, nada é desenhado (entra\n"
         "                          numa sala offline, a não ser que outra seja pedida)\n"
         "  --offline               entra direto numa sala offline (modo livre), passando\n"
         "                          pelo menu sozinho\n"
         "  --menu                  mostra o menu (o padrão com janela)\n"
         "  --roomd HOST:PORTA      o serviço de salas (padrão 127.0.0.1:7770); com\n"
         "                          https://HOST:PORTA, por TLS, com o certificado verificado\n"
         "  --roomd-ca ARQUIVO      a autoridade (PEM) que assina o certificado de um roomd\n"
         "                          próprio, no lugar das do sistema\n"
         "  --create NOME           cria uma sala online com este nome (1 a 11 letras)\n"
         "  --join CODIGO           entra na sala online com este código\n"
         "  --consent accept|decline  responde ao pedido de anúncios personalizados\n"
         "                          (padrão: você responde; sem janela: recusa)\n"
         "  --script ARQUIVO        roteiro de entradas (cliques, teclas, esperas)\n"
         "  --screenshot ARQUIVO    salva a tela em PNG ao terminar\n"
         "  --frames N              fecha depois de N quadros\n"
         "  --seconds S             fecha depois de S segundos\n"
         "  --step S                cada quadro avança S segundos (padrão: o relógio)\n"
         "  --size LxA              tamanho da janela (padrão 1280x720)\n"
         "  --data PASTA            pasta de dados (configurações e login); use outra\n"
         "                          pasta para uma segunda janela na mesma máquina\n"
         "  --port P                porta da sala offline (padrão 27015)\n"
         "  --no-navmesh            não constrói a malha de navegação (mais rápido)\n"
         "  --flat                  um mundo plano em vez da cidade (testes)\n"
         "  --pedestrians N         N pedestres na cidade (padrão: os do conteúdo)\n"
         "  --report S              escreve onde estão os jogadores a cada S segundos\n"
         "  --quality N             nível gráfico desta execução: 0 Baixa, 1 Média, 2 Alta\n"
         "                          (padrão: o salvo nas configurações)\n"
         "  --frame-times           mostra o tempo de cada quadro (F3 liga e desliga)\n"
         "  --help                  esta ajuda\n"
         "Teclas: a pé, W A S D ou setas; V chama um carro à sua frente (1 a 7 escolhem\n"
         "  o modelo); F (ou Entrar) perto de um veículo anda até a porta do banco livre\n"
         "  mais perto e entra; F (ou Sair) desce. Armas: segure Q e mova o mouse para\n"
         "  escolher na roda, clique direito mira, clique esquerdo atira, R recarrega.\n"
         "  Dirigindo: W/S acelerar e frear\n"
         "  (segure S parado para dar ré), A/D volante, Espaço freio de mão, E/Q marchas\n"
         "  (no câmbio manual), M câmbio manual ou automático, L faróis.\n"
         "  B (temporária) chama uma moto; F sobe e desce. Pilotando: W acelerar, S freio\n"
         "  traseiro, Espaço freio dianteiro, Shift esquerdo empinar, X embreagem, 0 a 4\n"
         "  manobras (0: nenhuma).\n";
}

// A repeated value flag overwrites the earlier value. --help sets its option and parsing goes on,
// so a bad argument after it still fails.
bool ParseGameOptions(const std::vector<std::string>& args, GameOptions& out, std::string& error) {
  int roomFlags = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value by moving i, whatever it looks like: "--create --menu"
    // names the room --menu. a is bound to the element, so messages still name the flag after i
    // moves.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = "falta o valor de " + a;
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    double d = 0;
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--headless") {
      out.headless = true;
    } else if (a == "--offline") {
      out.room = RoomChoice::Offline;
      ++roomFlags;
    } else if (a == "--menu") {
      out.room = RoomChoice::Menu;
      ++roomFlags;
    } else if (a == "--create") {
      if (!value(out.roomName)) return false;
      // The menu takes 1 to 11 characters (its field adds an end marker to make 12).
      if (out.roomName.empty() || out.roomName.size() > 11 || out.roomName.find_first_of(" \t\n") != std::string::npos) {
        error = "nome de sala inválido (1 a 11 letras, sem espaços): " + out.roomName;
        return false;
      }
      out.room = RoomChoice::Create;
      ++roomFlags;
    } else if (a == "--join") {
      if (!value(out.joinCode)) return false;
      if (out.joinCode.empty() || out.joinCode.find_first_of(" \t\n") != std::string::npos) {
        error = "código de sala inválido: " + out.joinCode;
        return false;
      }
      out.room = RoomChoice::Join;
      ++roomFlags;
    } else if (a == "--roomd") {
      if (!value(v)) return false;
      if (!ParseRoomdAddress(v, out.roomdHost, out.roomdPort, out.roomdTls)) {
        error = "endereço do roomd inválido (HOST:PORTA ou https://HOST:PORTA): " + v;
        return false;
      }
      // Lets RunGame tell an address that was asked for from the default one.
      out.roomdGiven = true;
    } else if (a == "--roomd-ca") {
      if (!value(out.roomdCa)) return false;
      if (out.roomdCa.empty()) {
        error = "--roomd-ca espera um arquivo";
        return false;
      }
    } else if (a == "--consent") {
      if (!value(out.consent)) return false;
      if (out.consent != "accept" && out.consent != "decline") {
        error = "--consent espera accept ou decline";
        return false;
      }
    } else if (a == "--script") {
      if (!value(out.scriptFile)) return false;
    } else if (a == "--screenshot") {
      if (!value(out.screenshot)) return false;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      // Negatives are refused because RunGame reads a negative frames as no limit; 0 is allowed
      // and steps nothing.
      if (!ParseInt(v, n) || n < 0) {
        error = "valor inválido para --frames: " + v;
        return false;
      }
      out.frames = n;
    } else if (a == "--seconds" || a == "--step" || a == "--report") {
      if (!value(v)) return false;
      // --step needs more than 0 and at most 1, since RunGame takes 0 as a request for the clock.
      // The others accept 0: --seconds 0 ends the loop at once and --report 0 prints no reports.
      if (!ParseDouble(v, d) || d < 0 || (a == "--step" && (d <= 0 || d > 1))) {
        error = "valor inválido para " + a + ": " + v;
        return false;
      }
      (a == "--seconds" ? out.seconds : a == "--step" ? out.stepSeconds : out.reportEvery) = d;
    } else if (a == "--size") {
      if (!value(v)) return false;
      const auto x = v.find('x');
      long long w = 0, h = 0;
      // "1280x720" splits at index 4 into 1280 and 720. The npos test comes first, so the
      // substrings are taken when there is an x.
      if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 320 ||
          h < 240 || w > 7680 || h > 4320) {
        error = "tamanho inválido (LxA, por exemplo 1280x720): " + v;
        return false;
      }
      out.width = static_cast<int>(w);
      out.height = static_cast<int>(h);
    } else if (a == "--data") {
      if (!value(out.dataFolder)) return false;
    } else if (a == "--port") {
      if (!value(v)) return false;
      // This range lets RunGame narrow the port to 16 bits without changing it.
      if (!ParseInt(v, n) || n < 1 || n > 65535) {
        error = "porta inválida: " + v;
        return false;
      }
      out.port = static_cast<int>(n);
    } else if (a == "--quality") {
      if (!value(v)) return false;
      if (!ParseInt(v, n) || n < 0 || n > 31) {
        error = "nível gráfico inválido: " + v;
        return false;
      }
      out.quality = static_cast<int>(n);
    } else if (a == "--frame-times") {
      out.frameTimes = true;
    } else if (a == "--no-navmesh") {
      out.navMesh = false;
    } else if (a == "--flat") {
      out.flat = true;
    } else if (a == "--pedestrians") {
      if (!value(v)) return false;
      if (!ParseInt(v, n) || n < 0 || n > kMaxPedestrians) {
        error = "valor inválido para --pedestrians: " + v;
        return false;
      }
      out.pedestrians = static_cast<int>(n);
    } else {
      error = "opção desconhecida: " + a;
      return false;
    }
  }
  // Waits until the loop ends because --roomd-ca may come before the --roomd that turns TLS on.
  if (!out.roomdCa.empty() && !out.roomdTls) {
    error = "--roomd-ca só vale com --roomd https://HOST:PORTA";
    return false;
  }
  // Counts flags, not kinds, so --offline given twice is refused too.
  if (roomFlags > 1) {
    error = "escolha só uma de --offline, --menu, --create e --join";
    return false;
  }
  // Without a window nobody can click through the menu.
  if (roomFlags == 0 && out.headless) out.room = RoomChoice::Offline;
  return true;
}

}  // namespace gameapp
