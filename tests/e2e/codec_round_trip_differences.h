// What a round trip through the codec (its RFC-822 parser, then its MIME
// writer) changes in messages of the python-email corpus, as
// compare_messages.py prints it with a reason: the jobs that read these
// messages with one module and write them with another share it.
#pragma once

inline constexpr char kCodecRoundTripDifferences[] =
    "\\((msg_02|msg_16|msg_36|msg_43)\\.eml\\)['\"]: (attachments|text bodies)\tthe codec's parser makes each text "
    "part after the first a file \"Message Text\"\n"
    "\\((msg_06|msg_25|msg_41|msg_46)\\.eml\\)['\"]: text bodies differ\ttext the codec's parser finds where "
    "Python finds none, or the reverse: a preamble, a part of another type, an empty body beside an embedded "
    "message\n"
    "\\((msg_43)\\.eml\\)['\"]: from |\\(msg_36\\.eml\\)['\"]: to 'IETF-Announce:;' became ''\tthe codec's MIME "
    "writer writes a sender or recipient without a mail address in another form\n";
