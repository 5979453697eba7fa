/*
 * Makes a certificate with openssl, writes a small Python server script and runs it through popen.
 * The script prints the port the system gave it, and start() reads that line. url() is meaningful
 * only after start() has succeeded, since the port is 0 until then.
 */
#include "SelfSignedHttpsServer.h"

#include <cstdlib>
#include <fstream>

namespace testing_support {

::testing::AssertionResult SelfSignedHttpsServer::start(const std::string& folder)
{
    // These paths go unquoted into shell commands, so folder must be free of spaces and shell
    // characters.
    const std::string key = folder + "/key.pem";
    const std::string cert = folder + "/cert.pem";
    const std::string makeCert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                 key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(makeCert.c_str()) != 0) {
        return ::testing::AssertionFailure() << "openssl could not make a self-signed certificate";
    }
    const std::string script = folder + "/serve.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before python3 opens it. Its port line is flushed explicitly, because output to a pipe is
    // otherwise buffered and fgets below would keep waiting.
    std::ofstream(script) << "import http.server, ssl, sys\n"
                             "class H(http.server.BaseHTTPRequestHandler):\n"
                             "    def do_GET(self):\n"
                             "        self.send_response(200)\n"
                             "        self.send_header('Content-Length', '2')\n"
                             "        self.end_headers()\n"
                             "        self.wfile.write(b'ok')\n"
                             "    def log_message(self, *args):\n"
                             "        pass\n"
                             "server = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
                             "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                             "context.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                             "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
                             "server.timeout = 20\n"
                             "print(server.server_address[1], flush=True)\n"
                             "server.handle_request()\n";
    const std::string command = "/usr/bin/python3 " + script + " " + cert + " " + key + " 2>/dev/null";
    _process = ::popen(command.c_str(), "r");
    if (_process == nullptr) {
        return ::testing::AssertionFailure() << "cannot start python3 for the HTTPS server";
    }
    char line[32] = {};
    // fgets returns null when the script ended without printing. _process stays set, so the
    // destructor still collects it.
    if (std::fgets(line, sizeof(line), _process) == nullptr || std::atoi(line) <= 0) {
        return ::testing::AssertionFailure() << "the HTTPS server did not report its port";
    }
    _port = std::atoi(line);
    return ::testing::AssertionSuccess();
}

SelfSignedHttpsServer::~SelfSignedHttpsServer()
{
    // pclose waits for the script. If no client ever connects, that can take up to the 20 seconds
    // of server.timeout.
    if (_process != nullptr) {
        ::pclose(_process); // it exits after its one request
    }
}

std::string SelfSignedHttpsServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(_port) + path;
}

} // namespace testing_support
