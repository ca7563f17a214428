// ews-mock: the mock EWS server and token endpoint as a program, for
// end-to-end runs.
//
//   ews-mock SEED.json DIR [DUMP.json [MAILBOX.json]]
//
// Makes a throwaway CA and server certificate in DIR (the CA is DIR/ca.pem,
// for /CABUNDLE), listens on 127.0.0.1, prints "port N" and serves until
// its standard input closes or it is asked to stop (SIGINT, SIGTERM); then it
// writes the recorded requests as JSON to DUMP.json (or standard output) and
// the mailbox as it then stands to MAILBOX.json.
#include "ews_mock.h"
#include "program_usage.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <poll.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

const std::vector<std::string> kHostNames = {
    "ews.us-east-1.localhost", "ews.us-west-2.localhost", "ews.eu-west-1.localhost",
    "workmail.us-east-1.localhost", "workmail.us-west-2.localhost", "workmail.eu-west-1.localhost",
    "localhost"};

}  // namespace

const char* const kUsage =
    "usage: ews-mock SEED.json DIR [DUMP.json [MAILBOX.json]]\n"
    "A mock EWS server and WorkMail token endpoint over HTTPS for tests: serves\n"
    "the seed's mailboxes, writes its address and certificate into DIR, and on\n"
    "its end the recorded requests as JSON.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream in(argv[1]);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ewsmock::Seed seed;
    std::string error;
    if (!in || !ewsmock::ParseSeed(json, &seed, &error)) {
        std::cerr << "ews-mock: " << argv[1] << ": " << (error.empty() ? "cannot read" : error) << "\n";
        return 1;
    }
    ewsmock::TestPki pki;
    if (!ewsmock::MakeTestPki(argv[2], kHostNames, &pki, &error)) {
        std::cerr << "ews-mock: " << error << "\n";
        return 1;
    }
    ewsmock::EwsMock mock(seed, pki);
    if (!mock.Start()) {
        std::cerr << "ews-mock: cannot listen\n";
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "port " << mock.port() << std::endl;
    while (!gStop) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 200) > 0) {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0) break;
        }
    }
    mock.Stop();
    const std::string dump = mock.DumpJson();
    if (argc > 3) {
        std::ofstream out(argv[3]);
        out << dump << "\n";
        out.close();
        if (!out) {
            std::cerr << "ews-mock: cannot write " << argv[3] << "\n";
            return 1;
        }
    } else {
        std::cout << dump << "\n";
    }
    if (argc > 4) {
        std::ofstream out(argv[4]);
        out << mock.MailboxJson() << "\n";
        out.close();
        if (!out) {
            std::cerr << "ews-mock: cannot write " << argv[4] << "\n";
            return 1;
        }
    }
    return 0;
}
