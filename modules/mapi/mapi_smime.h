// S/MIME for written mail: the message's MIME rendering encrypted to the
// certificate of /SMIME, and detached signatures rebuilt as multipart/signed.
#pragma once

#include "mdat.h"

#include <cstdio>
#include <string>

// Loads the certificate and key of /SMIME once per job: PEM (the name holds
// ".pem") or PKCS#12, opened with the /SMIME password. 1 loaded, 0 failed.
int LoadSmimeCertificate();

// Renders the record as MIME and encrypts it (PKCS#7 enveloped data,
// DES-EDE3-CBC) into the DER file OutPath. The work files are private and
// removed on every path. true when OutPath holds the encrypted message.
bool EncryptSmime(mdat* Record, const char* WorkDir, const char* WriteContext,
                  const std::string& OutPath);

// Writes OutPath as a multipart/signed message of the body text and the
// detached signature in SignatureFile (which stays as it is). false when it
// cannot (OutPath then removed).
bool WrapSignedMessage(const std::string& SignatureFile, const std::string& OutPath, const std::string& Body);

// Base64 output in 76-character lines: bytes are grouped by three.
struct Base64Writer {
    std::FILE* out;
    unsigned char pending[3] = {0, 0, 0};
    int count = 0;
    int column = 0;
    bool ok = true;
    void Put(unsigned char byte);
    // Writes the pending bytes as one group, padded with '='.
    void Base64Flush();
};

// Forgets the loaded certificate (a new job, or tests).
void ResetSmime();
