// sensorctl's reading of sensord's answers: the HTTP answer as its bytes
// arrive, then its body through every JSON reader of the client.
//
// Input: a byte, its low 6 bits the number of pieces the rest arrives in
// (their lengths from a running sum over the bytes, so the splits move
// with the content), then the answer's bytes. Read piece by piece with the
// connection open, then closed, the answer must be the one read from the
// whole bytes at once: an answer complete at its length or last chunk is
// complete whatever follows or however it is split.
//
// Dictionary: httpanswer.dict
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ApiJson.h"
#include "DeviceCatalog.h"
#include "FuzzSupport.h"
#include "HttpClient.h"

namespace {

using nlohmann::json;
using namespace sensorops;

bool same(const HttpAnswer& a, const HttpAnswer& b) {
    return a.reached == b.reached && a.status == b.status && a.contentType == b.contentType && a.body == b.body &&
           a.error == b.error;
}

void differ(const char* what, const HttpAnswer& a, const HttpAnswer& b) {
    fprintf(stderr, "%s: reached %d/%d, status %d/%d, body %zu/%zu bytes, error '%s'/'%s'\n", what, a.reached,
            b.reached, a.status, b.status, a.body.size(), b.body.size(), a.error.c_str(), b.error.c_str());
    abort();
}

// Every reader of the client on one body: none may throw or read out of
// bounds, whatever types the fields have.
void readBody(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) return;
    std::string text, error;
    Status status;
    statusFromJson(j, status, error);
    clockFromJson(j, text, error);
    sensorops::DeviceCatalog catalog;
    catalogFromJson(j, catalog, error);
    Value value;
    valueFromJson(j, value);
    Applied applied;
    appliedOfKey(j, 34, applied);
    appliedFromJson(j, applied);
    Lens lens;
    lensFromJson(j, lens);
    intField(objectField(j, "values"), "34", 0);
    textField(j, "error");
    textField(j, "token");
}

}  // namespace

SNS_FUZZ_TARGET(httpanswer) {
    fuzz::Input in(data, size);
    unsigned pieces = (in.byte() & 0x3f) + 1;
    std::string bytes = in.rest();

    HttpAnswer whole;
    parseHttpAnswer(bytes, whole);

    AnswerReader reader;
    AnswerState state = AnswerState::Partial;
    size_t at = 0, sum = 0;
    for (unsigned i = 1; i < pieces && at < bytes.size() && state == AnswerState::Partial; ++i) {
        for (size_t k = at; k < bytes.size() && k < at + 8; ++k) sum += static_cast<unsigned char>(bytes[k]);
        at += 1 + sum % (bytes.size() - at);
        state = reader.read(bytes.substr(0, at), false);
    }
    if (state == AnswerState::Partial) state = reader.read(bytes, false);
    if (state == AnswerState::Partial) state = reader.read(bytes, true);
    if (state == AnswerState::Partial) differ("still partial once closed", reader.answer(), whole);
    if (!same(reader.answer(), whole)) differ("piece by piece and whole differ", reader.answer(), whole);
    if (whole.reached && (whole.status < 200 || whole.status > 999)) differ("a status out of range", whole, whole);
    if (whole.body.size() > bytes.size()) differ("a body longer than the answer", whole, whole);

    readBody(whole.reached ? whole.body : bytes);
    return 0;
}
