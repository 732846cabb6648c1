// The game program. Until the desktop client lands it runs headless: it hosts an offline room
// with an empty world and steps it from the wall clock.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

void Usage() {
  std::puts(
      "uso: game [--seconds N] [--help]\n"
      "  Abre uma sala offline num mundo vazio (sem janela, por enquanto).\n"
      "  --seconds N   fecha depois de N segundos (padrão: até Ctrl+C)");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage();
      return 0;
    }
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (!end || *end != '\0' || seconds < 0) {
        std::fprintf(stderr, "game: valor inválido para --seconds: %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "game: opção desconhecida: %s\n", argv[i]);
    Usage();
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  eng::Runtime runtime({"game", static_cast<std::uint64_t>(std::time(nullptr)), 0.02f});
  runtime.Scenes().Register({0, "Boot", [](eng::Runtime& rt) { rt.Scenes().Load(2); }, {}});
  runtime.Scenes().Register({1, "Menu", nullptr, {}});
  runtime.Scenes().Register({2, "World", [](eng::Runtime& rt) { rt.CreateObject("Mundo"); }, {}});
  runtime.Scenes().Load(0);
  runtime.Step(0);  // performs the load the boot scene asked for

  std::printf("Sala offline aberta com um mundo vazio (cena %s).\n"
              "A rede e o cliente com janela ainda não existem: este programa roda sem tela. "
              "Ctrl+C para sair.\n",
              runtime.Scenes().ActiveName().c_str());
  std::fflush(stdout);

  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  const auto begin = last;
  while (!gStop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    const auto now = clock::now();
    runtime.Step(std::chrono::duration<float>(now - last).count());
    last = now;
    if (seconds >= 0 && std::chrono::duration<double>(now - begin).count() >= seconds) break;
  }
  std::printf("Sala fechada depois de %lld quadros.\n", static_cast<long long>(runtime.Time().FrameCount()));
  return 0;
}
