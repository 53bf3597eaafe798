// The Qt headers of the project's sources, precompiled once for each larger library and
// program when LUMORI_PCH is on (see cmake/LumoriTargets.cmake): each module it builds with.
#pragma once

#include <QtCore/QtCore>
#if __has_include(<QtGui>)
#include <QtGui/QtGui>
#endif
#if __has_include(<QtWidgets>)
#include <QtWidgets/QtWidgets>
#endif
