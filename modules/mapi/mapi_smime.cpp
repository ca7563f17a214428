#include "mapi_smime.h"

#include "mapi_settings.h"
#include "mime_writer.h"
#include "velcore.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

constexpr char kBoundary[] = "----=_NextPart_000_0000_01C3A75E.EA945560";
constexpr char kBoundarySeed[] = "Next_Item:_(A3CB49KFSA19)/00";

struct Loaded {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ~Loaded() { Clear(); }
    void Clear() {
        X509_free(certificate);
        EVP_PKEY_free(key);
        certificate = nullptr;
        key = nullptr;
    }
};

Loaded& Smime() {
    static Loaded loaded;
    return loaded;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioRef = std::unique_ptr<BIO, BioFree>;

// The /SMIME password for an encrypted PEM key: a job runs unattended, so
// OpenSSL must never ask on a terminal.
int PassPhrase(char* out, int size, int, void*) {
    const std::string& password = Settings().smimePassword;
    if (size <= 0 || password.size() >= static_cast<size_t>(size)) return 0;
    std::memcpy(out, password.data(), password.size());
    return static_cast<int>(password.size());
}

bool LoadPem(const std::string& path) {
    BioRef in(BIO_new_file(path.c_str(), "r"));
    if (!in) {
        com_Log("VL Warning: unable to open certificate file");
        return false;
    }
    Loaded& l = Smime();
    l.certificate = PEM_read_bio_X509(in.get(), nullptr, PassPhrase, nullptr);
    BIO_reset(in.get());
    l.key = PEM_read_bio_PrivateKey(in.get(), nullptr, PassPhrase, nullptr);
    if (!l.certificate || !l.key) {
        com_Log("VL Warning: unable to get rkey or rcert");
        l.Clear();
        return false;
    }
    return true;
}

bool LoadPkcs12(const std::string& path) {
    // Files exported with the old ciphers (RC2, 3DES) need the legacy provider.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    BioRef in(BIO_new_file(path.c_str(), "rb"));
    if (!in) {
        com_Log("VL Warning: unable to open certificate");
        return false;
    }
    PKCS12* p12 = d2i_PKCS12_bio(in.get(), nullptr);
    if (!p12) {
        com_Log("VL Warning: unable to read certificate");
        return false;
    }
    Loaded& l = Smime();
    STACK_OF(X509)* more = nullptr;
    const int parsed = PKCS12_parse(p12, Settings().smimePassword.c_str(), &l.key, &l.certificate, &more);
    PKCS12_free(p12);
    sk_X509_pop_free(more, X509_free);
    if (parsed != 1 || !l.certificate) {
        com_Log("VL Warning: unable to parse certificate");
        l.Clear();
        return false;
    }
    return true;
}

// A new private work file (0600); an old one of the same name goes first.
std::FILE* CreatePrivate(const std::string& path, const char* mode) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

bool Close(std::FILE* f) {
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    return std::fclose(f) == 0 && flushed;
}

struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() { unlink(path.c_str()); }
};

}  // namespace

void ResetSmime() { Smime().Clear(); }

int LoadSmimeCertificate() {
    if (Smime().certificate) return 1;
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    const std::string& path = Settings().smimeCertificate;
    const bool pem = strcasestr(path.c_str(), ".pem") != nullptr;
    if (!(pem ? LoadPem(path) : LoadPkcs12(path))) {
        ERR_clear_error();
        return 0;
    }
    com_Log("Successfully opened SSL key file");
    return 1;
}

bool EncryptSmime(mdat* Record, const char* WorkDir, const char* WriteContext, const std::string& OutPath) {
    if (!LoadSmimeCertificate()) {
        com_Log("VL Warning: unable to initialize encryption");
        return false;
    }
    const std::string dir = WorkDir ? WorkDir : "";
    RemoveOnExit mime{dir + "mime.tmp"}, der{dir + "tempp7m.tmp"};
    std::FILE* out = CreatePrivate(mime.path, "wb");
    if (!out) {
        com_Log("VL Warning: unable to create the MIME file %s", mime.path.c_str());
        return false;
    }
    WriteMimeMsg(Record, out, kBoundarySeed, WorkDir, WriteContext, 0);
    if (!Close(out)) {
        com_Log("VL Warning: unable to write the MIME file %s", mime.path.c_str());
        return false;
    }
    STACK_OF(X509)* recipients = sk_X509_new_null();
    if (!recipients || !sk_X509_push(recipients, Smime().certificate)) {
        sk_X509_free(recipients);
        com_Log("VL Warning: unable to create recipient");
        return false;
    }
    BioRef in(BIO_new_file(mime.path.c_str(), "rb"));
    PKCS7* p7 = in ? PKCS7_encrypt(recipients, in.get(), EVP_des_ede3_cbc(), 0) : nullptr;
    sk_X509_free(recipients);  // the certificate stays loaded
    if (!in) com_Log("VL Warning: unable to open unencrypted mime file");
    else if (!p7) com_Log("VL Warning: unable to encrypt mime file");
    bool written = false;
    if (p7) {
        std::FILE* f = CreatePrivate(der.path, "wb");
        BIO* bio = f ? BIO_new_fp(f, BIO_NOCLOSE) : nullptr;
        if (!bio) com_Log("VL Warning: unable to open output p7m file");
        else if (i2d_PKCS7_bio(bio, p7) <= 0 || BIO_flush(bio) <= 0)
            com_Log("VL Warning: unable to create p7m file");
        else
            written = true;
        BIO_free(bio);
        if (f && !Close(f) && written) {
            com_Log("VL Warning: unable to create p7m file");
            written = false;
        }
        PKCS7_free(p7);
    }
    ERR_clear_error();
    if (!written) return false;
    if (std::rename(der.path.c_str(), OutPath.c_str()) != 0) {
        com_Log("VL Warning: unable to move the p7m file to %s", OutPath.c_str());
        return false;
    }
    return true;
}

void Base64Writer::Put(unsigned char byte) {
    pending[count++] = byte;
    if (count == 3) Base64Flush();
}

void Base64Writer::Base64Flush() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (count == 0) return;
    const unsigned value = pending[0] << 16 | (count > 1 ? pending[1] << 8 : 0) | (count > 2 ? pending[2] : 0);
    char group[4] = {alphabet[value >> 18 & 63], alphabet[value >> 12 & 63],
                     count > 1 ? alphabet[value >> 6 & 63] : '=', count > 2 ? alphabet[value & 63] : '='};
    if (std::fwrite(group, 1, 4, out) != 4) ok = false;
    count = 0;
    column += 4;
    if (column > 75) {
        if (std::fputc('\n', out) == EOF) ok = false;
        column = 0;
    }
}

bool WrapSignedMessage(const std::string& SignatureFile, const std::string& OutPath, const std::string& Body) {
    std::FILE* in = std::fopen(SignatureFile.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = CreatePrivate(OutPath, "w");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = std::fprintf(out,
                           "MIME-Version: 1.0\nX-MimeOLE: Produced By Microsoft MimeOLE V6.00.2800.1165\n"
                           "Content-Type: multipart/signed;protocol=\"application/x-pkcs7-signature\";"
                           "micalg=sha1;boundary=\"%s\"\n"
                           "\nThis is a multi-part message in MIME format.\n\n"
                           "--%s\nContent-Type: text/plain; charset=\"us-ascii\"\n"
                           "Content-Transfer-Encoding: 7bit\n\n%s\n"
                           "--%s\nContent-Type: application/x-pkcs7-signature;name=\"smime.p7s\"\n"
                           "Content-Transfer-Encoding: base64\nContent-Disposition: attachment;"
                           "filename=\"smime.p7s\"\nContent-Description: S/MIME Cryptographic Signature\n\n",
                           kBoundary, kBoundary, Body.c_str(), kBoundary) > 0;
    Base64Writer b64{out};
    for (int c; (c = std::fgetc(in)) != EOF;) b64.Put(static_cast<unsigned char>(c));
    b64.Base64Flush();
    ok = ok && b64.ok && !std::ferror(in) && std::fprintf(out, "\n--%s--\n", kBoundary) > 0;
    std::fclose(in);
    ok = Close(out) && ok;
    if (!ok) unlink(OutPath.c_str());
    return ok;
}
