#pragma once
#include <QSize>
#include <QString>

// Prints load times per picture for formats read in this process (Qt) and in the
// separate decoder process (ImageMagick), pictures kept in folder between runs.
void printDecoderCost(const QString& folder, const QSize& box, int count);
