#pragma once
// Tests only: a web server on 127.0.0.1 made with Python's http.server (behind TLS with a
// self-signed RSA certificate made by the openssl command when asked), answering each path as a table says and
// keeping every request it received, as received, for the test to read back.
#include <string>
#include <utility>
#include <vector>

class LocalHttpServer
{
public:
    // One answer. A path ending in "#N" answers only the N-th request to the path before it
    // (counted from 1); the others get the plain path's route. With raw set, those bytes go out
    // as they are and the connection closes;
    // otherwise a status line, the headers, then the body (as chunks of chunkSize when that is
    // above 0, else with a Content-Length). With splitAt above 0 the answer leaves in two writes,
    // the first splitAt bytes, then the rest a fifth of a second later; with hold it waits and
    // leaves in one write with the next answer on the same connection. With reset (raw answers
    // only) the connection ends in a TCP reset instead of an orderly close.
    struct Route
    {
        Route(std::string routePath, int routeStatus, std::string routeBody,
              std::vector<std::pair<std::string, std::string>> routeHeaders = {}, std::string routeRaw = "",
              int routeChunkSize = 0, int routeSplitAt = 0, bool routeHold = false)
            : path(std::move(routePath)), status(routeStatus), body(std::move(routeBody)),
              headers(std::move(routeHeaders)), raw(std::move(routeRaw)), chunkSize(routeChunkSize),
              splitAt(routeSplitAt), hold(routeHold)
        {
        }
        std::string path;
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string raw;
        int chunkSize = 0;
        int splitAt = 0;
        bool hold = false;
        bool reset = false;
    };
    // What the server received: the request line's method and path, the header fields, the
    // body, and the body's form fields as urllib.parse decoded them ("name=value" lines); the
    // connection it came on (numbered from 1 in the order they were accepted), and whether more
    // of the client's bytes were already waiting behind it before it was answered.
    struct Request
    {
        std::string method;
        std::string path;
        std::string headers;
        std::string body;
        std::string form;
        int connection = 0;
        int followedAtOnce = 0;
    };

    LocalHttpServer() = default;
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer();

    // Makes a certificate for the name (an address or a host name) with the openssl command;
    // false when the command failed. PEM text of the certificate in CertificatePem.
    bool MakeCertificate(const std::string& name = "127.0.0.1");
    // Starts serving the routes (TLS when a certificate was made); false when the server did not
    // come up within thirty seconds.
    bool Start(const std::vector<Route>& routes);
    void Stop();

    int Port() const { return m_port; }
    // "http://127.0.0.1:port" or "https://127.0.0.1:port".
    std::string Base() const;
    const std::string& CertificatePem() const { return m_certificate; }
    // The requests received so far, in order.
    std::vector<Request> Requests() const;

private:
    std::string m_folder;
    std::string m_certificate;
    bool m_tls = false;
    int m_port = 0;
    int m_pid = -1;
};
