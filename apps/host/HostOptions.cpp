/*
 * Turns the host's arguments into HostOptions, or into a Portuguese error message. Arguments are
 * read once from left to right, each checked for its own range as it is stored, and rules that
 * involve several options are checked after the last one. The same options serve a host and a
 * single bot process, told apart by the bot number.
 */
#include "apps/host/HostOptions.h"

#include <charconv>
#include <cmath>

#include "apps/game/GameOptions.h"

namespace hostapp {

using gameapp::ParseDouble;
using gameapp::ParseInt;

// The limits in this text are written by hand and appear again in the parser (63 bots, 2 to 64
// places, 1 to 11 letters), so a change to one needs the other.
std::string HostUsage() {
  return "uso: host [opções]\n"
         "  Hospeda uma sala sem janela (offline nesta máquina, ou online pelo roomd) e,\n"
         "  se pedido, enche a sala de jogadores robôs que andam pela cidade.\n"
         "  --roomd HOST:PORTA   cria uma sala online neste roomd (sem isto: sala offline);\n"
         "                       https://HOST:PORTA fala com ele por TLS\n"
         "  --roomd-ca ARQUIVO   a autoridade (PEM) do certificado de um roomd próprio\n"
         "  --create NOME        nome da sala online (1 a 11 letras, padrão Servidor)\n"
         "  --private            sala online privada (entra-se só pelo código)\n"
         "  --bots N             N robôs entram na sala e andam pelas calçadas (até 63)\n"
         "  --bot-processes      cada robô roda num processo seu (padrão: neste processo)\n"
         "  --players N          lugares da sala online (2 a 64; padrão: os do menu, ou um por robô)\n"
         "  --still              os robôs ficam parados\n"
         "  --seconds S          fecha depois de S segundos (padrão: até Ctrl+C)\n"
         "  --report S           escreve os jogadores e o custo do passo a cada S segundos\n"
         "  --port P             porta da sala offline (padrão 27015)\n"
         "  --data PASTA         pasta de dados do host, onde também fica a malha de\n"
         "                       navegação entre execuções (padrão: só na memória)\n"
         "  --no-navmesh         não constrói a malha de navegação\n"
         "  --flat               um mundo plano em vez da cidade (testes)\n"
         "  --control            lê comandos na entrada e dá notícias na saída, uma por linha\n"
         "                       (para programas de teste, como a prova de carga)\n"
         "  --bot N --join CÓDIGO  este processo é só o robô N da sala CÓDIGO\n"
         "  --relay-via HOST:PORTA  os datagramas do robô para o relay passam por aí (rede de teste)\n"
         "  --help               esta ajuda\n";
}

// Writes straight into `out`: an option given twice keeps its last value, and after a false return
// `out` may already hold the arguments before the bad one. Each false return comes with a message
// in `error`.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Fetches the word after the current option and moves `i` onto it, so the loop does not read
    // that value as an option of its own. At the end of the list it sets the error and leaves `v`
    // alone.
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
    } else if (a == "--roomd") {
      if (!value(v)) return false;
      if (!gameapp::ParseRoomdAddress(v, out.roomdHost, out.roomdPort, out.roomdTls)) {
        error = "endereço do roomd inválido (HOST:PORTA ou https://HOST:PORTA): " + v;
        return false;
      }
      // Only --roomd makes the run online. --create, --private and --players store their values
      // but do not switch the room by themselves.
      out.online = true;
    } else if (a == "--roomd-ca") {
      if (!value(out.roomdCa)) return false;
    } else if (a == "--create") {
      if (!value(out.roomName)) return false;
      if (out.roomName.empty() || out.roomName.size() > 11 || out.roomName.find_first_of(" \t\n") != std::string::npos) {
        error = "nome de sala inválido (1 a 11 letras, sem espaços): " + out.roomName;
        return false;
      }
    } else if (a == "--private") {
      out.isPrivate = true;
    } else if (a == "--players") {
      if (!value(v)) return false;
      // The range is checked on the wide number before the cast, so a value too large for int is
      // refused instead of being cut down to one that fits.
      if (!ParseInt(v, n) || n < 2 || n > 64) {
        error = "valor inválido para --players (2 a 64): " + v;
        return false;
      }
      out.players = static_cast<int>(n);
    } else if (a == "--bots" || a == "--port" || a == "--bot") {
      if (!value(v)) return false;
      // Three options share this branch: the port runs from 1 to 65535, the other two from 0 to
      // 63. With the host, 63 bots make 64 players, the largest room --players accepts.
      const long long lo = a == "--port" ? 1 : 0, hi = a == "--port" ? 65535 : 63;
      if (!ParseInt(v, n) || n < lo || n > hi) {
        error = "valor inválido para " + a + ": " + v;
        return false;
      }
      (a == "--bots" ? out.bots : a == "--port" ? out.port : out.botNumber) = static_cast<int>(n);
    } else if (a == "--join") {
      if (!value(out.joinCode)) return false;
    } else if (a == "--control") {
      out.control = true;
    } else if (a == "--relay-via") {
      if (!value(v)) return false;
      // Splits at the last colon: "proxy:9000" has it at position 5, giving host "proxy" and port
      // 9000. A colon at position 0 would leave the host empty and is refused.
      const auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0 || !ParseInt(v.substr(colon + 1), n) || n < 1 || n > 65535) {
        error = "endereço inválido para --relay-via (HOST:PORTA): " + v;
        return false;
      }
      out.relayViaHost = v.substr(0, colon);
      out.relayViaPort = static_cast<int>(n);
    } else if (a == "--bot-processes") {
      out.botProcesses = true;
    } else if (a == "--still") {
      out.runBots = false;
    } else if (a == "--seconds" || a == "--report") {
      if (!value(v)) return false;
      // Zero is allowed: --seconds 0 closes once the room is ready, and --report 0 leaves reports
      // off. Negative values are refused, so "no limit" is expressed only by leaving --seconds
      // out.
      if (!ParseDouble(v, d) || d < 0) {
        error = "valor inválido para " + a + ": " + v;
        return false;
      }
      (a == "--seconds" ? out.seconds : out.reportEvery) = d;
    } else if (a == "--data") {
      if (!value(out.dataFolder)) return false;
    } else if (a == "--no-navmesh") {
      out.navMesh = false;
    } else if (a == "--flat") {
      out.flat = true;
    } else {
      error = "opção desconhecida: " + a;
      return false;
    }
  }
  // Checked after the loop because --bot, --roomd and --join may come in any order. An offline bot
  // needs no code, as it connects to the port directly.
  if (out.botNumber >= 0 && out.online && out.joinCode.empty()) {
    error = "um robô de sala online precisa de --join";
    return false;
  }
  return true;
}

}  // namespace hostapp
