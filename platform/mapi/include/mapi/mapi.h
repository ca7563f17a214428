// Everything a module needs of the MAPI stand-in.
#pragma once

#include "mapi_addrbook.h"
#include "mapi_admin.h"
#include "mapi_alloc.h"
#include "mapi_codes.h"
#include "mapi_imsg.h"
#include "mapi_interfaces.h"
#include "mapi_rtf.h"
#include "mapi_servers.h"
#include "mapi_session.h"
#include "mapi_tags.h"
#include "mapi_types.h"
