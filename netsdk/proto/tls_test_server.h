#pragma once
// Tests only: RSA certificates made by the openssl command in a folder of their own (authorities,
// certificates they sign, expired and MD5-signed ones, PEM and DER), and openssl s_server on
// 127.0.0.1 serving one of them, each line it receives sent back reversed.
#include <cstdint>
#include <string>
#include <vector>

// Lower-case hex digits of the bytes.
std::string HexOf(const void* bytes, size_t size);

class TestCertificates
{
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // A self-signed authority (subject as openssl's -subj writes it, "/C=GB/O=.../CN=...").
    bool MakeAuthority(const std::string& name, const std::string& subject, const std::string& digest = "sha1");
    // A certificate for subject signed by the authority made as signer (self-signed when signer
    // is empty), valid for days from now (0: it ends the moment it starts).
    bool MakeSigned(const std::string& name, const std::string& subject, const std::string& signer,
                    const std::string& digest = "sha1", int days = 30);
    // As MakeSigned, with validity from 2020 to 2021.
    bool MakeExpired(const std::string& name, const std::string& subject, const std::string& signer);

    std::string Pem(const std::string& name) const;
    std::vector<uint8_t> Der(const std::string& name) const;
    std::string CertPath(const std::string& name) const { return m_folder + "/" + name + ".pem"; }
    std::string KeyPath(const std::string& name) const { return m_folder + "/" + name + ".key"; }
    const std::string& Folder() const { return m_folder; }
    // Runs a shell command in the folder; true when it succeeded.
    bool Run(const std::string& command) const;
    // Runs a shell command in the folder with input as the file "input.bin" and gives its standard
    // output.
    std::string Output(const std::string& command, const std::string& input = "") const;

private:
    std::string m_folder;
    int m_serial = 1;
};

class TlsTestServer
{
public:
    TlsTestServer() = default;
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;
    ~TlsTestServer();

    // Serves the certificate and key (with options such as "-tls1_3" or "-tls1"); false when the
    // server did not come up within a few seconds. SHA-1-signed certificates are allowed.
    bool Start(const std::string& certPath, const std::string& keyPath, const std::string& options = "");
    void Stop();
    int Port() const { return m_port; }

private:
    std::string m_folder;
    int m_port = 0;
    int m_pid = -1;
    int m_starts = 0;
};
