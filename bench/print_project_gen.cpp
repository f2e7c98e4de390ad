// Writes a generated PLC project for the printing benchmark: N POU source files of about
// 200 lines each, with tabs, long lines that need wrapping and words longer than a line;
// with "short", lines of about 25 bytes (for one large element).
// Usage: print_project_gen DIR FILES [LINES_PER_FILE [short]]
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A small deterministic generator (xorshift), so every run prints the same project.
struct Random {
  unsigned long long state = 0x9E3779B97F4A7C15ull;
  unsigned Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned>(state >> 11);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<unsigned>(n)); }
};

const char* const kWords[] = {"level", "pump", "valve", "setpoint", "timer", "counter",
                              "alarm", "motor", "speed", "REAL", "BOOL", "INT", "TRUE",
                              "FALSE", "AND", "OR", "NOT", "IF", "THEN", "ELSE", "limit",
                              "sensor", "station", "conveyor", "temperature", "pressure"};

std::string Word(Random& r) { return kWords[r.Below(sizeof kWords / sizeof kWords[0])]; }

std::string Line(Random& r) {
  std::string s;
  const int kind = r.Below(100);
  s.append(static_cast<size_t>(r.Below(4)), '\t');
  if (kind < 8) {  // a long comment that wraps over several printed lines
    s += "(* ";
    const int words = 30 + r.Below(40);
    for (int i = 0; i < words; ++i) {
      s += Word(r);
      s += i % 7 == 6 ? ", " : " ";
    }
    s += "*)";
  } else if (kind < 10) {  // a word longer than the whole line
    s += "name := '";
    const int len = 150 + r.Below(150);
    for (int i = 0; i < len; ++i) s += static_cast<char>('A' + r.Below(26));
    s += "';";
  } else if (kind < 15) {
    s.clear();  // an empty line
  } else if (kind < 40) {
    s += "IF ";
    s += Word(r);
    s += " > ";
    s += std::to_string(r.Below(1000));
    s += " THEN\t";
    s += Word(r);
    s += " := ";
    s += Word(r);
    s += ";\tEND_IF;";
  } else {
    s += Word(r);
    s += "_";
    s += std::to_string(r.Below(100));
    s += " := ";
    s += Word(r);
    s += " + ";
    s += std::to_string(r.Below(100000));
    s += " * ";
    s += Word(r);
    s += ";\t(* ";
    s += Word(r);
    s += " *)";
  }
  return s;
}

// A short line (about 25 bytes), for one large element that stays below tarvel-print's
// limit of 64 MiB for one source even at 2 million lines.
std::string ShortLine(Random& r) {
  std::string s(static_cast<size_t>(r.Below(3)), '\t');
  const int kind = r.Below(100);
  if (kind < 10) return std::string();
  if (kind < 15) return s + "(* " + Word(r) + " " + Word(r) + " " + Word(r) + " *)";
  if (kind < 30) return s + "IF " + Word(r) + " THEN";
  return s + Word(r) + " := " + Word(r) + " + " + std::to_string(r.Below(1000)) + ";";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DIR FILES [LINES_PER_FILE [short]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int files = atoi(argv[2]);
  const int lines = argc > 3 ? atoi(argv[3]) : 200;
  const bool shortLines = argc > 4 && std::string(argv[4]) == "short";
  Random r;
  for (int f = 0; f < files; ++f) {
    char name[64];
    snprintf(name, sizeof name, "/pou_%04d.st", f);
    FILE* out = fopen((dir + name).c_str(), "wb");
    if (out == nullptr) {
      perror((dir + name).c_str());
      return 1;
    }
    fprintf(out, "FUNCTION_BLOCK Block%04d\n", f);
    for (int i = 0; i < lines; ++i)
      fprintf(out, "%s\n", (shortLines ? ShortLine(r) : Line(r)).c_str());
    fprintf(out, "END_FUNCTION_BLOCK\n");
    fclose(out);
  }
  return 0;
}
