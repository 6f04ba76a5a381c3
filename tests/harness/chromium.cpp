/*
 * Runs a headless Chromium as a child process and drives it with DevTools commands over two pipes.
 * Start has to succeed first, since it opens the pipes; Open then gives the Tab whose session the
 * page methods pass on. They all go through Call, which writes one message and reads until the
 * reply with the same id arrives, while bytes beyond that reply stay in received_ for the next
 * command. That buffer and the id counter have no lock, so commands must come one at a time. A
 * refused or unanswered command shows as false or an empty optional.
 */
#include "tests/harness/chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The longest wait for the reply to one command, counted from when it was written. A promise given
// to Evaluate has to settle within it.
constexpr auto kAnswerTime = std::chrono::seconds(10);

// The browser's program, where Debian installs it.
std::optional<std::string> ChromiumProgram() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return std::string(path);
  }
  return std::nullopt;
}

// Collects six bits a character and gives out a byte whenever eight are there. "TQ==" shows it: T
// is 19 and Q is 16, which makes 1232 in twelve bits; shifted right by four that is 77, "M", and
// the four bits left over are dropped. Characters outside the alphabet, the padding among them,
// are skipped.
std::string Base64Decode(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t value = kAlphabet.find(c);
    if (value == std::string::npos) continue;
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

}  // namespace

// Packs three bytes into 24 bits and cuts them into four groups of six. "Ma" gives 19, 22 and 4,
// thus "TWE" and one "=" for the missing byte. The casts to uint8_t keep bytes from 0x80 up from
// spreading their sign over the other groups.
std::string Base64Encode(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

namespace {

// A key as the page sees it: its name, its Windows virtual key code, and the text it enters, empty
// for a key that enters none.
struct NamedKey {
  const char* key;
  int code;
  const char* text;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", 13, "\r"},   {"Backspace", 8, ""}, {"Tab", 9, "\t"},       {"Escape", 27, ""},
    {"ArrowLeft", 37, ""}, {"ArrowUp", 38, ""},  {"ArrowRight", 39, ""}, {"ArrowDown", 40, ""},
    {"Home", 36, ""},      {"End", 35, ""},      {"Delete", 46, ""},     {"F1", 112, ""},
    {"F2", 113, ""},       {"F5", 116, ""},      {"F10", 121, ""},
};

}  // namespace

Chromium::~Chromium() {
  if (to_browser_ >= 0) close(to_browser_);
  if (from_browser_ >= 0) close(from_browser_);
  if (pid_ > 0) {
    // The child made itself leader of its own process group, so the negative number reaches the
    // browser's helper processes too. The second kill covers a child that had not yet got as far
    // as setpgid. Waiting then reaps it before the profile directory is destroyed.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// The reason is written only on failure, and why must not be null. After a failure the destructor
// still closes the pipes already stored and ends the child.
bool Chromium::Start(std::string* why) {
  const std::optional<std::string> program = ChromiumProgram();
  if (!program) {
    *why = "chromium is not installed";
    return false;
  }
  int commands[2];
  int replies[2];
  // Close-on-exec keeps the test's own ends out of the browser. If it inherited the writing end of
  // its command pipe, it would never see that pipe close.
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
    *why = "no pipes for the browser";
    return false;
  }
  std::vector<std::string> arguments = {*program,
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--disable-extensions",
                                        "--hide-scrollbars",
                                        "--window-size=1024,768",
                                        "--user-data-dir=" + profile_.path(),
                                        "--remote-debugging-pipe"};
  // The sandbox needs an unprivileged user; as root the browser refuses to
  // start with it.
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.push_back("about:blank");
  const std::string log = profile_.File("browser.log");
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    // Above 4 first, so neither end is in the other's place; dup2 then
    // leaves 3 and 4 open across exec.
    const int in = fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
    const int out = fcntl(replies[1], F_DUPFD_CLOEXEC, 10);
    dup2(in, 3);
    dup2(out, 4);
    // The browser reads nothing from the test's terminal, and its messages go to the log that the
    // failure text names.
    const int null_fd = open("/dev/null", O_RDONLY);
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_fd >= 0) dup2(null_fd, 0);
    if (log_fd >= 0) {
      dup2(log_fd, 1);
      dup2(log_fd, 2);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit leaves without running the test program's exit
    // handlers a second time in the copied process.
    _exit(127);
  }
  // The child's ends are closed here so that reading ends when the browser does; with replies[1]
  // still open in this process, read would not report the end of the pipe.
  close(commands[0]);
  close(replies[1]);
  to_browser_ = commands[1];
  from_browser_ = replies[0];
  if (pid_ < 0) {
    *why = "cannot start chromium";
    return false;
  }
  // A first harmless command shows that the browser is up. A failed exec is noticed here as well,
  // since fork itself had succeeded.
  if (!Call("Browser.getVersion", json::object())) {
    *why = "chromium did not answer on its DevTools pipe (see its log: " + log + ")";
    return false;
  }
  return true;
}

// Sends one command and waits for its reply. A value, even an empty object, means the browser
// carried the command out; nothing means an error reply, a closed pipe or no reply in time.
std::optional<json> Chromium::Call(const std::string& method, json params,
                                   const std::string& session) {
  if (to_browser_ < 0) return std::nullopt;
  const int id = next_id_++;
  json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text = message.dump();
  // The NUL ends the message. dump writes a NUL inside a string as an escape, so none can cut the
  // message short.
  text.push_back('\0');
  // A pipe may take only part of a long message, so the rest is sent in further rounds.
  for (size_t sent = 0; sent < text.size();) {
    const ssize_t n = write(to_browser_, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    sent += static_cast<size_t>(n);
  }
  const auto deadline = Clock::now() + kAnswerTime;
  for (;;) {
    size_t end;
    // One read can bring several messages or a piece of one. Complete ones are taken out here, and
    // a piece waits for its remaining bytes.
    while ((end = received_.find('\0')) != std::string::npos) {
      // With exceptions switched off, broken JSON gives a discarded value, which is no object and
      // is passed over below.
      json reply = json::parse(received_.substr(0, end), nullptr, false);
      received_.erase(0, end + 1);
      // Events (no id) and answers to other commands are not waited for.
      if (!reply.is_object() || !reply.contains("id") || reply["id"] != id) continue;
      if (reply.contains("error")) return std::nullopt;
      return reply.value("result", json::object());
    }
    // Worked out anew in each round, so a stream of events cannot stretch the time allowed.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{from_browser_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t n = read(from_browser_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    received_.append(buffer, static_cast<size_t>(n));
  }
}

// The tab starts blank, so preload is registered before the first real page loads; created with
// url at once, the page's scripts could run ahead of it. With flatten, messages for the tab use
// the same pipe and carry its session id. The page may still be loading on return, so follow with
// WaitUntil.
std::optional<Chromium::Tab> Chromium::Open(const std::string& url, const std::string& preload) {
  const auto target = Call("Target.createTarget", {{"url", "about:blank"}});
  if (!target) return std::nullopt;
  Tab tab;
  tab.target = (*target)["targetId"].get<std::string>();
  const auto attached =
      Call("Target.attachToTarget", {{"targetId", tab.target}, {"flatten", true}});
  if (!attached) return std::nullopt;
  tab.session = (*attached)["sessionId"].get<std::string>();
  if (!Call("Page.enable", json::object(), tab.session)) return std::nullopt;
  if (!preload.empty() &&
      !Call("Page.addScriptToEvaluateOnNewDocument", {{"source", preload}}, tab.session))
    return std::nullopt;
  if (!Call("Page.navigate", {{"url", url}}, tab.session)) return std::nullopt;
  return tab;
}

bool Chromium::Close(const Tab& tab) {
  return Call("Target.closeTarget", {{"targetId", tab.target}}).has_value();
}

// returnByValue brings the value itself as JSON instead of a handle to it. An undefined result has
// no value field and comes back as JSON null, which differs from the empty optional of a failure.
std::optional<json> Chromium::Evaluate(const Tab& tab, const std::string& expression) {
  const auto result = Call(
      "Runtime.evaluate",
      {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, tab.session);
  if (!result || result->contains("exceptionDetails")) return std::nullopt;
  return (*result)["result"].value("value", json());
}

// Boolean() makes any truthy value count, and an expression that throws, say because an element is
// not there yet, counts as not yet true. It is asked at least once, even with a timeout of zero. A
// slow reply can carry the wait past the timeout, which is looked at only between questions.
bool Chromium::WaitUntil(const Tab& tab, const std::string& expression,
                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto value = Evaluate(tab, "Boolean(" + expression + ")");
    if (value && value->is_boolean() && value->get<bool>()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Chromium::KeyEvent(const Tab& tab, const json& params) {
  json down = params;
  down["type"] = "keyDown";
  json up = params;
  up["type"] = "keyUp";
  // The text belongs to the press alone; the release enters nothing.
  up.erase("text");
  return Call("Input.dispatchKeyEvent", down, tab.session) &&
         Call("Input.dispatchKeyEvent", up, tab.session);
}

// Goes byte by byte, so the text has to be ASCII. It stops at the first key the browser does not
// take.
bool Chromium::Type(const Tab& tab, const std::string& text) {
  for (char c : text) {
    if (c == '\r') {
      if (!Press(tab, "Enter")) return false;
      continue;
    }
    const std::string s(1, c);
    int code = 0;
    // Virtual key codes of letters are those of the capitals: "a" and "A" both give 65, while "7"
    // gives its own 55. Other characters, such as ".", go with code 0 and are entered through
    // their text.
    if (c >= 'a' && c <= 'z') code = c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') code = c;
    if (!KeyEvent(tab, {{"key", s}, {"text", s}, {"windowsVirtualKeyCode", code}})) return false;
  }
  return true;
}

// Names must match the table exactly, capitals included; for an unknown one nothing is sent and
// the result is false.
bool Chromium::Press(const Tab& tab, const std::string& key) {
  for (const NamedKey& k : kNamedKeys) {
    if (key != k.key) continue;
    json params = {{"key", k.key}, {"code", k.key}, {"windowsVirtualKeyCode", k.code}};
    if (*k.text != '\0') params["text"] = k.text;
    return KeyEvent(tab, params);
  }
  return false;
}

std::optional<std::string> Chromium::Screenshot(const Tab& tab, const std::string& selector) {
  json params = {{"format", "png"}};
  if (!selector.empty()) {
    // The selector is put between single quotes, so it must not contain one itself; attribute
    // values can take double quotes. If no element matches, the script throws, Evaluate gives
    // nothing and no picture is taken.
    const auto box = Evaluate(tab, "(function () { var r = document.querySelector('" + selector +
                                       "').getBoundingClientRect();"
                                       " return [r.left, r.top, r.width, r.height]; })()");
    if (!box || !box->is_array() || box->size() != 4) return std::nullopt;
    params["clip"] = {{"x", (*box)[0]},
                      {"y", (*box)[1]},
                      {"width", (*box)[2]},
                      {"height", (*box)[3]},
                      {"scale", 1}};
  }
  const auto shot = Call("Page.captureScreenshot", params, tab.session);
  if (!shot) return std::nullopt;
  return Base64Decode((*shot)["data"].get<std::string>());
}

bool Chromium::SetWindow(const Tab& tab, int width, int height, double scale, bool mobile) {
  return Call("Emulation.setDeviceMetricsOverride",
              {{"width", width},
               {"height", height},
               {"deviceScaleFactor", scale},
               {"mobile", mobile}},
              tab.session)
      .has_value();
}

// Sent without a session, so it is addressed to the browser and not to one tab.
bool Chromium::SaveDownloadsIn(const std::string& dir) {
  return Call("Browser.setDownloadBehavior", {{"behavior", "allow"}, {"downloadPath", dir}})
      .has_value();
}

bool Chromium::ChooseFiles(const Tab& tab, const std::string& selector,
                           const std::vector<std::string>& paths) {
  // Evaluated without returnByValue on purpose: the file command needs the objectId of the live
  // element. A selector that matches nothing yields null, which has no objectId, and the result is
  // false.
  const auto input =
      Call("Runtime.evaluate", {{"expression", "document.querySelector('" + selector + "')"}},
           tab.session);
  if (!input || !(*input)["result"].contains("objectId")) return false;
  return Call("DOM.setFileInputFiles",
              {{"files", paths}, {"objectId", (*input)["result"]["objectId"]}}, tab.session)
      .has_value();
}

// True says that the browser took the command, not that the page has loaded. A preload script
// given to Open runs in the new page too.
bool Chromium::Navigate(const Tab& tab, const std::string& url) {
  return Call("Page.navigate", {{"url", url}}, tab.session).has_value();
}
