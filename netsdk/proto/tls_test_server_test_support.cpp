/*
 * Builds shell command lines for the openssl tool and judges them by their exit status and by the
 * files they leave behind. Each certificate is a set of files sharing one base name in the
 * object's temporary folder, so an authority has to be made before a certificate can name it as
 * signer. The server is a forked child whose output goes to a file, which Start reads again and
 * again until the port appears. Stop ends and collects that child, and the destructors remove the
 * folders.
 */
#include "netsdk/proto/tls_test_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A file that is missing or cannot be opened gives an empty string. Start relies on this, as it
// may look before the child has created its output.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MakeFolder()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal. Failure gives an empty string, which the callers test for.
    char folder[] = "/tmp/dov-tls-XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

// The minimum the ca command needs to sign with dates of our choosing.
const char kCaConfig[] = "[ca]\ndefault_ca = test\n[test]\ndatabase = ca-index.txt\nnew_certs_dir = .\n"
                         "serial = ca-serial\npolicy = any\nunique_subject = no\n"
                         "[any]\ncountryName = optional\norganizationName = optional\n"
                         "organizationalUnitName = optional\ncommonName = supplied\n";
} // namespace

std::string HexOf(const void* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    std::string out;
    // High half first: 0xab gives digits 10 and 11, "ab".
    for (size_t k = 0; k < size; ++k)
        out += kDigits[in[k] >> 4], out += kDigits[in[k] & 15];
    return out;
}

TestCertificates::TestCertificates() : m_folder(MakeFolder()) {}

TestCertificates::~TestCertificates()
{
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which a destructor must not do.
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

bool TestCertificates::Run(const std::string& command) const
{
    // The cd lets commands use bare file names, and "&&" makes a failed cd count as a failed
    // command.
    const std::string line = "cd '" + m_folder + "' && " + command + " >/dev/null 2>&1";
    return !m_folder.empty() && std::system(line.c_str()) == 0;
}

std::string TestCertificates::Output(const std::string& command, const std::string& input) const
{
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the command starts.
    std::ofstream(m_folder + "/input.bin", std::ios::binary) << input;
    const std::string line = "cd '" + m_folder + "' && " + command + " > output.bin 2>/dev/null";
    // A failed command and one that prints nothing both give an empty string.
    if (m_folder.empty() || std::system(line.c_str()) != 0)
        return "";
    return ReadAll(m_folder + "/output.bin");
}

bool TestCertificates::MakeAuthority(const std::string& name, const std::string& subject, const std::string& digest)
{
    // -nodes leaves the key unencrypted, so that later signing and the server never stop to ask
    // for a passphrase.
    return Run("openssl req -x509 -newkey rsa:2048 -nodes -" + digest + " -days 30 -keyout " + name +
               ".key -out " + name + ".pem -subj '" + subject + "'") &&
           Run("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
}

bool TestCertificates::MakeSigned(const std::string& name, const std::string& subject, const std::string& signer,
                                  const std::string& digest, int days)
{
    if (signer.empty())
        return Run("openssl req -x509 -newkey rsa:2048 -nodes -" + digest + " -days " + std::to_string(days) +
                   " -keyout " + name + ".key -out " + name + ".pem -subj '" + subject + "'") &&
               Run("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
    // Raised before use, so the first signed certificate gets 2. Certificates of one authority
    // need different serials, because issuer and serial together identify a certificate.
    const std::string serial = std::to_string(++m_serial);
    return Run("openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name + ".csr -subj '" +
               subject + "'") &&
           Run("openssl x509 -req -in " + name + ".csr -CA " + signer + ".pem -CAkey " + signer +
               ".key -set_serial " + serial + " -" + digest + " -days " + std::to_string(days) + " -out " + name +
               ".pem") &&
           Run("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
}

bool TestCertificates::MakeExpired(const std::string& name, const std::string& subject, const std::string& signer)
{
    // The ca command is used here because it takes explicit start and end dates. It needs this
    // configuration, an index file and a serial file to exist first.
    std::ofstream(m_folder + "/ca.cnf") << kCaConfig;
    // Opening for append creates the index when there is none and keeps the entries of earlier
    // calls.
    std::ofstream(m_folder + "/ca-index.txt", std::ios::app);
    char serial[16];
    // Four hex digits, as the serial file is read as hex: with m_serial at 2 the text is "0102".
    std::snprintf(serial, sizeof serial, "%04X\n", 0x100 + ++m_serial);
    std::ofstream(m_folder + "/ca-serial") << serial;
    return Run("openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name + ".csr -subj '" +
               subject + "'") &&
           Run("openssl ca -batch -config ca.cnf -preserveDN -md sha1 -cert " + signer + ".pem -keyfile " + signer +
               ".key -in " + name + ".csr -out " + name +
               ".pem -startdate 20200101000000Z -enddate 20210101000000Z -notext") &&
           Run("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
}

std::string TestCertificates::Pem(const std::string& name) const
{
    return ReadAll(CertPath(name));
}

std::vector<uint8_t> TestCertificates::Der(const std::string& name) const
{
    const std::string bytes = ReadAll(m_folder + "/" + name + ".der");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TlsTestServer::~TlsTestServer()
{
    // The server writes into the folder, so it has to be gone before the folder is removed.
    Stop();
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

bool TlsTestServer::Start(const std::string& certPath, const std::string& keyPath, const std::string& options)
{
    Stop();
    if (m_folder.empty())
        m_folder = MakeFolder();
    if (m_folder.empty())
        return false;
    // The server takes a port of its own choosing and names it on its "ACCEPT" line: no port is
    // picked beforehand that another program could take first.
    m_port = 0;
    // A file of its own for each start: an earlier server's "ACCEPT" must not be read as this one's.
    const std::string out = m_folder + "/out-" + std::to_string(m_starts++);
    // Old digests and protocols are what some tests serve on purpose.
    const std::string command = "exec openssl s_server -accept 127.0.0.1:0 -cert '" + certPath + "' -key '" +
                                keyPath + "' -rev -cipher 'DEFAULT:@SECLEVEL=0' " + options + " <" + "/dev/null >'" +
                                out + "' 2>&1";
    // The command begins with exec, so openssl takes the shell's place and keeps the pid given
    // here. Without it Stop would signal the shell and could leave the server running.
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves the parent's exit handlers and copied stdio
        // buffers alone; the loop below then sees the child end.
        _exit(127);
    }
    m_pid = pid;
    // Generous: on a loaded machine the server may take seconds to come up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::string said = ReadAll(out);
        constexpr char kAccept[] = "ACCEPT 127.0.0.1:";
        const size_t accept = said.find(kAccept);
        // Waits for the end of the line, since a read in mid-write could show "43" of a port
        // 43125.
        const size_t end = accept == std::string::npos ? accept : said.find('\n', accept);
        if (end != std::string::npos)
        {
            m_port = std::atoi(said.c_str() + accept + sizeof kAccept - 1);
            if (m_port > 0)
                return true;
            break;
        }
        int status = 0;
        // The server ended by itself, for example over an option it does not know. This call has
        // already collected it, so the pid is cleared to keep Stop from signalling a number the
        // system may reuse.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    return false;
}

void TlsTestServer::Stop()
{
    // Makes repeated calls harmless. The test matters because kill with -1 would signal every
    // process the user may signal.
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waits until the child has really ended, which also keeps it from staying behind as a
        // zombie.
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}
