/*
 * Starts a program as a child process, collects its exit code, stdout and stderr through files in
 * a temporary folder, and evaluates Python expressions over its JSON output. SimServerRun::run
 * puts the server folder in front of the arguments and hands over to run_program, which json_value
 * also uses to start python3. Runs of one SimServerRun share its folder and extra environment, so
 * a later run sees what an earlier one changed.
 */
#include "tools/tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace ktr::testkit {

ToolResult run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
  TempDir capture;
  const std::string outPath = capture.file("out");
  const std::string errPath = capture.file("err");
  ToolResult result;
  pid_t child = ::fork();
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child leaves through _exit, so it neither flushes stdio buffers copied from the test
    // process nor runs its exit handlers. Code 127 also reports a failed exec below.
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Set after the fork, these variables are added to the inherited environment of the child and
    // leave the test process unchanged.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    // execv expects the program name first and a null pointer last. It does not search PATH, so
    // program must be a path.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (child < 0) return result;
  int status = 0;
  // A signal can interrupt the wait, so it is called again.
  while (::waitpid(child, &status, 0) < 0) {
  }
  // Death by a signal gives -1, the same value as a failed fork.
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(outPath);
  result.err = read_file(errPath);
  return result;
}

std::string json_value(const std::string& doc, const std::string& expression) {
  TempDir work;
  const std::string input = work.write("doc.json", doc);
  // The expression becomes part of the script's source, while the document travels as a file, so
  // its quotes need no escaping. Printing without a newline lets callers compare exactly.
  const std::string script =
      "import json, sys\n"
      "try:\n"
      "    d = json.load(open(sys.argv[1]))\n"
      "except Exception:\n"
      "    print('<invalid JSON>', end='')\n"
      "    sys.exit(0)\n"
      "try:\n"
      "    v = " +
      expression +
      "\n"
      "except Exception:\n"
      "    print('<error>', end='')\n"
      "    sys.exit(0)\n"
      "print(v if isinstance(v, str) else json.dumps(v), end='')\n";
  ToolResult result = run_program("/usr/bin/env", {"python3", "-c", script, input});
  // The script exits with 0 even for its two error texts, so another code means that Python itself
  // did not run properly.
  return result.exit == 0 ? result.out : "<python failed: " + result.err + ">";
}

std::string sim_tool() { return KTRBASCTL_SIM_PATH; }
std::string real_tool() { return KTRBASCTL_REAL_PATH; }

ToolResult SimServerRun::run(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"--sim-root", server_root()};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(sim_tool(), all, env);
}

}  // namespace ktr::testkit
