/*
 * Times Node's handling of a JSON file by running a script in a child process and reading eight
 * numbers from its output. The script prints wall before CPU milliseconds for each phase, and the
 * reader takes the phases in that same order, so both must change together.
 */
#include "NodeJsonTiming.h"

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Two uncounted runs come first as a warm-up. "open" includes reading and parsing, and "save"
// includes serializing, fsync and the rename, so the phases overlap and must not be added up.
constexpr const char* kScript = R"JS(
const fs = require('fs');
const [file, repetitions] = [process.argv[1], Number(process.argv[2])];
const out = file + '.node-copy';
const wallNow = () => Number(process.hrtime.bigint()) / 1e6;
const cpuNow = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1e3; };
const totals = {open: [0, 0], save: [0, 0], parse: [0, 0], stringify: [0, 0]};
let counted = false;
const timed = (phase, work) => {
  const wall = wallNow(), cpu = cpuNow();
  const result = work();
  if (counted) { totals[phase][0] += wallNow() - wall; totals[phase][1] += cpuNow() - cpu; }
  return result;
};
for (let run = 0; run < repetitions + 2; ++run) {
  counted = run >= 2;
  let text;
  const value = timed('open', () => JSON.parse(text = fs.readFileSync(file, 'utf8')));
  timed('parse', () => JSON.parse(text));
  timed('stringify', () => JSON.stringify(value, null, 2));
  timed('save', () => {
    const fd = fs.openSync(out + '.tmp', 'w');
    fs.writeSync(fd, JSON.stringify(value, null, 2));
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    fs.renameSync(out + '.tmp', out);
  });
}
fs.unlinkSync(out);
console.log(['open', 'save', 'parse', 'stringify'].map(p => totals[p].map(t => t / repetitions).join(' ')).join(' '));
)JS";

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::optional<NodeJsonTimes> nodeJsonTimes(const std::filesystem::path& file, int repetitions) {
    std::string command = "node -e " + shellQuoted(kScript) + " " + shellQuoted(file.string()) + " " +
                          std::to_string(repetitions);
    // The deleter is pclose, which also waits for the child, on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nullopt;
    std::string output;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()))
        output += buffer.data();
    NodeJsonTimes times;
    std::istringstream fields(output);
    // If node is absent or the script throws, numbers are lacking and the result is empty.
    for (NodeJsonTimes::Phase* phase : {&times.open, &times.save, &times.parse, &times.stringify})
        if (!(fields >> phase->wallMs >> phase->cpuMs)) return std::nullopt;
    return times;
}
