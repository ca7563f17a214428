/*
 * Builds a throwaway PKI in dir by running the openssl command three times: a self-signed CA, then
 * a server key with a signing request, then the CA's signature over that request using an
 * extension file that names the hosts. The runs share files under dir and must go in that order,
 * because each reads what the one before wrote; the first failure ends the chain and leaves its
 * message in *error.
 */
#include "test_pki.h"

#include "process.h"

#include <fstream>
#include <sys/wait.h>

namespace ewsmock {
namespace {

// Succeeds only when openssl starts, is reaped, exits normally and returns status 0; a zero pid
// means it never started. args.front() names the failed subcommand, so args must not be empty.
bool RunOpenssl(const std::vector<std::string>& args, std::string* error) {
    int startError = 0;
    const pid_t pid = sys::StartProcess("/usr/bin/openssl", args, &startError);
    if (!pid) {
        *error = "cannot start openssl (errno " + std::to_string(startError) + ")";
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "openssl " + args.front() + " failed";
        return false;
    }
    return true;
}

}  // namespace

bool MakeTestPki(const std::string& dir, const std::vector<std::string>& hostNames, TestPki* pki,
                 std::string* error) {
    const std::string caKey = dir + "/ca.key";
    pki->caCert = dir + "/ca.pem";
    pki->serverKey = dir + "/server.key";
    pki->serverCert = dir + "/server.pem";
    const std::string request = dir + "/server.csr";
    const std::string extensions = dir + "/server.ext";
    std::string names;
    // Joins the hosts into one subjectAltName value: {"a", "b"} gives "DNS:a,DNS:b".
    for (const std::string& name : hostNames) names += (names.empty() ? "DNS:" : ",DNS:") + name;
    {
        std::ofstream ext(extensions);
        ext << "subjectAltName=" << names << "\nbasicConstraints=CA:FALSE\n"
            << "extendedKeyUsage=serverAuth\n";
        if (!ext) {
            *error = "cannot write " + extensions;
            return false;
        }
    }
    // The && chain stops at the first failed run. hostNames.front() becomes the server's common
    // name, so hostNames must hold at least one name. -nodes leaves both keys unencrypted.
    return RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", caKey, "-out", pki->caCert, "-days", "2",
                       "-subj", "/CN=Velmora test CA"},
                      error) &&
           RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", pki->serverKey, "-out", request, "-subj",
                       "/CN=" + hostNames.front()},
                      error) &&
           RunOpenssl({"x509", "-req", "-in", request, "-CA", pki->caCert, "-CAkey", caKey,
                       "-CAcreateserial", "-out", pki->serverCert, "-days", "2", "-extfile",
                       extensions},
                      error);
}

}  // namespace ewsmock
