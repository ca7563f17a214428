#include "impersonation_token.h"
#include "soap_request.h"

#include "mock_fixture.h"

namespace {

class TokenTest : public MockTest {};

}  // namespace
