#pragma once

#include <QtCore/qglobal.h>

#if defined(KELVOCONTROLS_LIBRARY)
#define KELVOCONTROLS_EXPORT Q_DECL_EXPORT
#else
#define KELVOCONTROLS_EXPORT Q_DECL_IMPORT
#endif
