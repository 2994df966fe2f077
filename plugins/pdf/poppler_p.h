#ifndef VELMORA_PDF_POPPLER_P_H
#define VELMORA_PDF_POPPLER_P_H

// poppler's Qt binding of the Qt the build uses.
#include <QtGlobal>
#if QT_VERSION_MAJOR >= 6
#include <poppler-qt6.h>
#else
#include <poppler-qt5.h>
#endif

#endif
