#include "project_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <sodium.h>

#include "engine/command.h"
#include "engine/register.h"
#include "engine/states.h"
#include "platform/http.h"
#include "platform/keychain.h"
#include "platform/random.h"
#include "projects/register.h"
#include "shell/account_status.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "service_process.h"
#include "shell/service_client.h"

namespace tl::projects::testing {

namespace {

fs::path source_dir() { return TL_SOURCE_DIR; }
fs::path build_dir() { return TL_BUILD_DIR; }

// The random suffix gives each call its own folder, also when several test processes run at once.
// The caller has to remove it.
fs::path fresh_folder(const std::string& prefix) {
  fs::path folder = fs::temp_directory_path() / (prefix + platform::new_uuid_v4());
  fs::create_directories(folder);
  return folder;
}

// The service is reached over https with a certificate from its own authority, so the client has
// to be told to trust that authority file.
std::unique_ptr<platform::HttpClient> control_client(const std::string& ca) {
  platform::HttpClientOptions options;
  options.user_agent = "tessolume-tests";
  options.trusted_ca_files = {ca};
  auto client = platform::make_http_client(options);
  if (!client) throw std::runtime_error("the control client could not be built");
  return client;
}

}  // namespace

// The process starts at the first call and is stopped by the destructor when the test program
// exits. If the constructor throws, the static stays unbuilt and the next call tries again.
StandInService& StandInService::shared() {
  static StandInService service;
  return service;
}

// The NotStarted constructor leaves the folder empty, the pid at -1 and the port at 0, so asking
// for this object starts no process.
StandInService& StandInService::none() {
  static StandInService service{NotStarted{}};
  return service;
}

std::string StandInService::ca_file() const { return tl::testing::service_certificates() + "/ca.pem"; }

StandInService::StandInService() : folder_(fresh_folder("tessolume-projects-service-")) {
  port_ = tl::testing::start_service_process(folder_.string(), {}, pid_);
  // The port file comes before the listener answers; wait for its health.
  for (int i = 0; i < 200; ++i) {
    // A control call throws while the listener is not ready, and that exception is the signal to
    // try again. The pauses add up to 5 seconds (200 times 25 ms) before the constructor gives up.
    try {
      control("GET", "health");
      return;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  throw std::runtime_error("the stand-in service does not answer");
}

StandInService::~StandInService() {
  // The process is stopped first so that it no longer writes to the folder being removed. The
  // error_code form keeps a failed removal from throwing out of the destructor.
  stop();
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

// The destructor calls this as well, so a test that stops the service itself causes a second call
// with the same member.
void StandInService::stop() { tl::testing::stop_service_process(pid_); }

// Throws when the request cannot be sent, when the status is not a success and when the reply is
// not JSON. Callers can use the result without checking it, and the constructor's wait loop
// depends on these exceptions. A null body sends the request without one.
Json StandInService::control(const std::string& method, const std::string& path, const Json& body) {
  auto client = control_client(ca_file());
  platform::HttpRequest request;
  request.method = method;
  request.url = "https://" + host() + "/__control/" + path;
  if (!body.is_null()) request.json(body);
  auto result = client->send(request);
  if (!result) throw std::runtime_error("control request failed: " + result.error);
  if (!result.response->success())
    throw std::runtime_error("control request refused: " + result.response->body);
  return Json::parse(result.response->body);
}

// The path goes into the query as it is, without escaping, so it must not contain characters such
// as "&". An empty method leaves the filter out.
std::vector<Json> StandInService::requests(const std::string& path, const std::string& method) {
  std::string query = "requests?path=" + path;
  if (!method.empty()) query += "&method=" + method;
  auto list = control("GET", query)["requests"];
  return {list.begin(), list.end()};
}

namespace {
// Offline mode must not call shared(), because that call alone would start the process.
StandInService& online_service(ProjectSandbox::Mode mode) {
  return mode == ProjectSandbox::Mode::offline ? StandInService::none() : StandInService::shared();
}
}  // namespace

ProjectSandbox::ProjectSandbox(Mode mode)
    : service(online_service(mode)), root(fresh_folder("tessolume-projects-")) {
  // The installation's identity lives in an in-memory keychain here.
  static const bool keychain_ready = [] {
    // Runs once per test process, at the first sandbox. Later sandboxes keep the same keychain,
    // and it has to be in place before device_id() is asked for below.
    shell::SECURE_STATE_CACHE.restart(std::make_shared<platform::MemoryKeychain>());
    return true;
  }();
  (void)keychain_ready;
  app.paths.data_dir = (root / "data").string();
  app.paths.cache_dir = (root / "cache").string();
  app.paths.temp_dir = (root / "tmp").string();
  app.paths.resources_dir = (root / "resources").string();
  // The app holds a plain pointer to a member of this object; the destructor clears it again.
  app.shell = &shell;
  main = shell.add("main", "tessolume://app/projects.html");
  shell::AccountStatus status = shell::signed_out_status(shell::device_id());
  if (mode == Mode::offline) {
    email = "offline@tessolume.test";
    status.email = email;
  } else {
    // Comes before the demo and seed calls, so that data left by an earlier sandbox does not mix
    // with what this one sets up.
    service.reset();
    app.config.service_host = service.host();
    app.config.raw = Json{{"tls", {{"authorities", {service.ca_file()}}}}};
    email = service.control("GET", "demo")["email"].get<std::string>();
  }
  if (mode == Mode::signed_in) {
    status.signed_in = true;
    status.email = email;
    // The service creates the session and returns the cookie name and value to use. The cookie is
    // set for "localhost", the host name without the port, to match host().
    auto session = service.control("POST", "seed", {{"sessions", {{{"email", email}}}}})["sessions"][0];
    main->set_cookie(tl::testing::make_cookie(session["cookieName"].get<std::string>(),
                                              session["cookie"].get<std::string>(), "localhost"));
  }
  // Registered last because the status is filled in above, differently for each mode.
  app.register_state<shell::AppState>(status);
  app.register_state<engine::PendingFontState>();
}

ProjectSandbox::~ProjectSandbox() {
  // Members are destroyed in reverse order of declaration, so shell goes before app. Clearing the
  // pointer keeps app from holding the address of a destroyed shell.
  app.shell = nullptr;
  std::error_code ec;
  fs::remove_all(root, ec);
}

fs::path ProjectSandbox::projects() const {
  // projects_directory is called with a non-const app, while this helper is used from const
  // methods such as read_project.
  auto& self = const_cast<ProjectSandbox&>(*this);
  auto folder = projects_directory(self.app);
  if (!folder) throw std::runtime_error(folder.error());
  return *folder;
}

// Writes the files without going through a command, so the stored metadata is what the test chose,
// even where it does not match the font, such as its size.
void ProjectSandbox::put_project(const LocalProjectSummary& project,
                                 const std::optional<std::string>& font) {
  fs::create_directories(this->project(project.id));
  write_file(this->project(project.id) / kProjectFile, *pretty_project_text(project));
  if (font) write_file(this->project(project.id) / kSourceFile, *font);
}

LocalProjectSummary ProjectSandbox::read_project(const std::string& id) const {
  auto record = read_local_project(read_file(project(id) / kProjectFile));
  if (!record) throw std::runtime_error("project.json of " + id + " is invalid");
  return *record;
}

// Only changes the folder in which the engine is looked up. The last call of this or
// use_fake_engine decides which engine runs.
void ProjectSandbox::use_real_engine() {
  app.paths.resources_dir = (build_dir() / "share" / "tessolume").string();
}

void ProjectSandbox::use_fake_engine(const std::string& script_body) {
  fs::path engines = root / "resources" / "engines";
  fs::create_directories(engines);
  fs::path engine = engines / engine::kEngineFileName;
  write_file(engine, "#!/bin/sh\n" + script_body + "\n");
  // The script needs the execute permission to be started as a program, and a newly written file
  // does not have it.
  fs::permissions(engine, fs::perms::owner_all);
  app.paths.resources_dir = (root / "resources").string();
}

// The account status in AppState stays as it was, so a command then sees a signed-in member whose
// window has no session cookie.
void ProjectSandbox::sign_out_cookies() { shell.cookies.cookies.clear(); }

std::string closed_service_host() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, and getsockname reads back which one it was. The
  // socket is bound but not put into listening state, so a connection to it is refused.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free port");
  close(fd);
  return "localhost:" + std::to_string(ntohs(address.sin_port));
}

std::map<std::string, Json> registry_publishes(StandInService& service) {
  std::map<std::string, Json> bodies;
  for (const auto& request : service.requests("desktop-app/project-registry.php", "POST")) {
    // The log keeps the body as text, so it needs a parse of its own. Requests come oldest first,
    // so with several publishes of one project the last body stays in the map.
    Json body = Json::parse(request["bodyText"].get<std::string>());
    bodies[body["projectId"].get<std::string>()] = body;
  }
  return bodies;
}

// The size is fixed at 4 and does not follow the font that is stored; a test that depends on it
// must set it.
LocalProjectSummary summary(const std::string& id, const std::string& name, std::uint64_t updated_at) {
  LocalProjectSummary p;
  p.id = id;
  p.name = name;
  p.format = project_format(name);
  p.size = 4;
  p.updated_at = updated_at;
  p.created_at = updated_at;
  return p;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces an existing file. The parent folder must exist already, since opening a stream does not
// create it.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64(const std::string& bytes) {
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), size, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The length from sodium includes the closing zero byte, which is cut off here: 3 input bytes
  // give a size of 5 and a text of 4 characters.
  text.resize(size - 1);
  return text;
}

fs::path glyphs_fixture(const std::string& name) {
  fs::path shared = source_dir().parent_path() / "shared" / "fixtures" / "glyphs" / name;
  if (fs::exists(shared)) return shared;
  return fs::path("/work/shared/fixtures/glyphs") / name;
}

CommandAnswer call_command(shell::App& app, const platform::WindowPtr& window,
                           const std::string& name, const Json& args) {
  // The table is built at the first call and shared by later ones. It holds no sandbox; the app
  // and window are passed with each call.
  static shell::CommandTable table = [] {
    shell::CommandTable t;
    projects::register_commands(t);
    engine::register_commands(t);
    return t;
  }();
  const shell::CommandSpec* spec = table.find(name);
  if (!spec) throw std::runtime_error("no command " + name);
  auto answer = shell::run_command(*spec, app, window, args);
  // The answer is stored twice because nlohmann::json sorts object keys, while the ordered form
  // keeps them as the command wrote them.
  return {answer.ok, answer.value, answer.error, answer.value};
}

}  // namespace tl::projects::testing
