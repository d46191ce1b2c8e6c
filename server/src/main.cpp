// corvane-server entry point. The endpoints arrive with the server's own work;
// for now it answers --version and --help so scripts can find it.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("corvane-server 1.002");
    return 0;
  }
  std::fputs("usage: corvane-server [--data DIR] [--host ADDR] [--main-port N] "
             "[--message-port N] [--http-port N]\n",
             stderr);
  return 2;
}
