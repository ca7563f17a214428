// slapd, a real LDAP server, run by a test on its own: a free loopback port
// and a local socket, its own configuration, schema and mdb database in a
// directory the test owns, never the system's service. The directory looks
// like a Windows domain to its clients: the root entry names the naming
// context in defaultNamingContext, and accounts carry sAMAccountName and
// userAccountControl from a small test schema. Only a client that has bound
// (SASL EXTERNAL over the socket) reads entries; an anonymous one reads the
// root entry alone. The size limit (5) is below the number of entries, while
// paged results return them all, whatever the page size. With certificates
// given it also serves LDAP over TLS.
#pragma once

#include "free_port.h"
#include "process.h"
#include "test_pki.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace slapd_testing {

namespace fs = std::filesystem;

inline constexpr char kBase[] = "dc=example,dc=test";
inline constexpr int kSizeLimit = 5;

// What the directory's schema files hold beyond the system's: the account
// attributes, the root entry's naming context and the auxiliary class that
// carries the account attributes. The OIDs are in a UUID arc (2.25).
inline constexpr char kTestSchema[] =
    "attributetype ( 2.25.148058371327124536709801283659017201.1 NAME 'sAMAccountName'\n"
    "  EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )\n"
    "attributetype ( 2.25.148058371327124536709801283659017201.2 NAME 'userAccountControl'\n"
    "  EQUALITY integerMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.27 SINGLE-VALUE )\n"
    "attributetype ( 2.25.148058371327124536709801283659017201.3 NAME 'defaultNamingContext'\n"
    "  EQUALITY distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 SINGLE-VALUE )\n"
    "objectclass ( 2.25.148058371327124536709801283659017201.4 NAME 'testDomainAccount'\n"
    "  SUP top AUXILIARY MAY ( sAMAccountName $ userAccountControl ) )\n";

// The system program `name`: from PATH, else from /usr/sbin, where Debian
// puts slapd and slapadd; empty when absent.
inline std::string SystemProgram(const std::string& name) {
    const std::string found = sys::FindProgramOnPath(name);
    if (!found.empty()) return found;
    const std::string sbin = "/usr/sbin/" + name;
    return access(sbin.c_str(), X_OK) == 0 ? sbin : std::string();
}

// True when the slapd packages this server needs are installed; `missing`
// then says what is not.
inline bool SlapdAvailable(std::string* missing) {
    for (const char* program : {"slapd", "slapadd"})
        if (SystemProgram(program).empty()) {
            *missing = std::string(program) + " is absent (Debian package slapd)";
            return false;
        }
    if (!fs::exists("/etc/ldap/schema/inetorgperson.schema")) {
        *missing = "the schema files of slapd are absent from /etc/ldap/schema";
        return false;
    }
    return true;
}

inline bool Accepts(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return accepted;
}

// The local socket's path as an ldapi URI: every '/' is %2F.
inline std::string SocketUri(const fs::path& socket) {
    std::string uri = "ldapi://";
    for (char c : socket.string()) uri += c == '/' ? std::string("%2F") : std::string(1, c);
    return uri;
}

struct SlapdOptions {
    // Also serve LDAP over TLS with these certificates.
    const ewsmock::TestPki* tls = nullptr;
    // False: the entries live in slapd's LDIF backend, which refuses the
    // paged-results control.
    bool pagedResults = true;
};

class Slapd {
public:

    Slapd() = default;
    Slapd(const Slapd&) = delete;
    Slapd& operator=(const Slapd&) = delete;
    ~Slapd() {
        if (pid_) sys::TerminateProcess(pid_);
    }

    // Seeds the database in dir (a short path: the socket lives there) with
    // the base entry and `entries` (LDIF below kBase), then starts slapd.
    // Empty when it serves; otherwise why not.
    std::string Start(const fs::path& dir, const std::string& entries, const SlapdOptions& options = {}) {
        const ewsmock::TestPki* tls = options.tls;
        fs::create_directories(dir / "db");
        std::ofstream(dir / "test.schema") << kTestSchema;
        std::ofstream(dir / "rootdse.ldif") << "dn:\ndefaultNamingContext: " << kBase << "\n";
        std::ofstream(dir / "slapd.conf")
            << "include /etc/ldap/schema/core.schema\n"
               "include /etc/ldap/schema/cosine.schema\n"
               "include /etc/ldap/schema/inetorgperson.schema\n"
               "include " << (dir / "test.schema").string() << "\n"
            << "pidfile " << (dir / "slapd.pid").string() << "\n"
            << "rootDSE " << (dir / "rootdse.ldif").string() << "\n"
            << TlsSettings(tls)
            << (options.pagedResults ? "modulepath /usr/lib/ldap\nmoduleload back_mdb\n" : "")
            << "access to dn.base=\"\" by * read\n"
               "access to dn.base=\"cn=Subschema\" by * read\n"
               "access to * by users read by * none\n"
            << (options.pagedResults ? "database mdb\nmaxsize 10485760\n" : "database ldif\n")
            << "suffix \"" << kBase << "\"\n"
            << "directory " << (dir / "db").string() << "\n"
            << "limits * size.soft=" << kSizeLimit << " size.hard=" << kSizeLimit
            << " size.prtotal=unlimited\n";
        std::ofstream(dir / "seed.ldif") << "dn: " << kBase
                                         << "\nobjectClass: dcObject\nobjectClass: organization\n"
                                            "o: Example\ndc: example\n\n"
                                         << entries;
        const std::string log = (dir / "slapd.log").string();
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int error = 0;
        const int added = sys::RunAndWait(SystemProgram("slapadd"),
            {"-f", (dir / "slapd.conf").string(), "-l", (dir / "seed.ldif").string()}, logFd, &error);
        close(logFd);
        if (added != 0) return "slapadd failed (" + std::to_string(added) + "), see " + log;

        port_ = FreePort();
        socket_ = dir / "ldapi";
        std::string listeners = TcpUri() + " " + SocketUri(socket_);
        if (tls) {
            tlsPort_ = FreePort();
            listeners += " ldaps://127.0.0.1:" + std::to_string(tlsPort_);
        }
        pid_ = sys::StartProcess(SystemProgram("slapd"),
            {"-f", (dir / "slapd.conf").string(), "-h", listeners, "-d", "0"}, &error);
        if (!pid_) return "slapd did not start: " + std::to_string(error);
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Accepts(port_) && (!tls || Accepts(tlsPort_)) && fs::exists(socket_)) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "slapd does not answer on port " + std::to_string(port_);
    }

    std::string TcpUri() const { return "ldap://127.0.0.1:" + std::to_string(port_); }
    std::string LocalUri() const { return SocketUri(socket_); }
    // The ldaps listener under the name its certificate carries.
    std::string TlsUri() const { return "ldaps://localhost:" + std::to_string(tlsPort_); }
    // The same listener by address, a name the certificate does not carry.
    std::string TlsAddressUri() const { return "ldaps://127.0.0.1:" + std::to_string(tlsPort_); }

private:
    static std::string TlsSettings(const ewsmock::TestPki* tls) {
        if (!tls) return "";
        return "TLSCACertificateFile " + tls->caCert + "\nTLSCertificateFile " + tls->serverCert +
               "\nTLSCertificateKeyFile " + tls->serverKey + "\n";
    }

    pid_t pid_ = 0;
    int port_ = 0;
    int tlsPort_ = 0;
    fs::path socket_;
};

}  // namespace slapd_testing
