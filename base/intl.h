// Message-catalogue translation of user-visible texts (domain "kesp").
#pragma once

#include <libintl.h>

#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "kesp"
#endif

#define _(String) dgettext(GETTEXT_PACKAGE, String)
#define N_(String) (String)
