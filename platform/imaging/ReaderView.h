#pragma once
// Internal to the imaging layer: what Qt's readers are handed of a JPEG, a PNG (or MNG,
// JNG) or a WebP picture, and of the PNG an icon holds.
//
// Qt's readers turn the metadata blocks of these formats into text or memory: the JPEG
// reader keeps every comment segment as text and every EXIF and ICC segment in memory
// while it reads the header (and libjpeg keeps those it meets after the scans), the
// PNG reader keeps every text chunk (zTXt and compressed iTXt inflated first), and the
// WebP reader reads the whole file into memory, EXIF and XMP chunks included. However
// many and however long those blocks are, the view hands the reader only what its
// decoding uses. The places are found by walking the format's own structure: marker
// and chunk headers, read with checked reads (pread, never a mapping: a file shortened
// meanwhile ends the view, not the program), so the walk costs the number of blocks,
// not their size, and a block left out is never read (the holes of a sparse file
// included).
//
// What a view presents:
// - JPEG: its start (SOI), every segment but the comment (COM) and application (APPn)
//   segments, of which those the decoder takes, by its own rules, are kept: every APP0
//   libjpeg takes as JFIF (14 bytes or more, "JFIF\0": its colour space, its density)
//   and every APP14 it takes as Adobe (12 bytes or more, "Adobe": the colour transform;
//   the last one counts), each cut to the 14 bytes libjpeg reads of it; and the APP2
//   segments Qt's reader joins into the ICC profile (those before the first scan named
//   "ICC_PROFILE\0" and holding more than 146 bytes, in the file's order, up to the
//   length the profile's header gives, of up to 16 MiB); the scans' data as they stand
//   (stuffed bytes and restart markers included), and the end (EOI). Fill and other
//   bytes between segments, which the decoder passes over, are left out, and nothing
//   after the end. The walk goes along as the reader reads: the scans' data are read
//   once, for the reader.
// - PNG: its signature, the critical chunks (IHDR, PLTE, IDAT, IEND, and any other,
//   which the reader refuses as it did) and the ancillary chunks that change the
//   picture, its colours or its density (tRNS, gAMA, cHRM, sRGB, iCCP, pHYs, oFFs);
//   text, EXIF and every other chunk are left out, and nothing after IEND. Where libpng
//   would refuse the whole file, it refuses the view alike, without reading what was
//   left out: a chunk whose type is not four letters, or whose length is 2^31 or more,
//   is presented by its header (on which libpng fails), and nothing after it; chunks
//   left out between two picture data chunks (IDAT), which end the picture's data for
//   libpng, are presented as one empty private chunk ("lmVw", which libpng passes over
//   unread).
// - MNG and JNG (their chunks are laid out as a PNG's): the critical chunks and the
//   ancillary ones libmng reads (tRNS, gAMA, cHRM, sRGB, iCCP, pHYs, bKGD, sBIT, sPLT,
//   hIST, tIME, pHYg, eXPI, fPRI, nEED, evNT), up to MEND (an MNG's end) or IEND (a
//   JNG's); text (which libmng inflates however long it is), EXIF, private and unknown
//   chunks (which it reads whole and passes over) are left out.
// - WebP: its RIFF header, with the size of the chunks presented, and the chunks of
//   the picture (VP8X, the first ICCP when it is of up to 16 MiB, ANIM, ANMF, ALPH,
//   VP8, VP8L); EXIF, XMP, unknown and later ICCP chunks are left out, but for a run of
//   them shorter than 4 KiB between two chunks kept, which is presented as it stands
//   (Qt's reader passes over them as over the whole file's), and nothing after the
//   RIFF's end.
// A JPEG segment or PNG chunk whose length runs past the end of the source, or whose
// header is cut short, ends the walk: the rest of the source is presented as it stands
// when the block is one the view keeps (the reader then fails or stops where it did
// on the whole file), and nothing more when it is one left out. A WebP that is no
// complete RIFF (its size runs past the source's end, or a chunk past the RIFF's end)
// gets no view for a reader (Qt's reader refuses it too, and is then not asked); what
// ImageMagick is handed of it in place of the source (ViewFor::Decoder) is the chunks
// the view keeps, walked to the RIFF's end or the source's, whichever comes first
// (the chunk running past it cut there), under a RIFF size that counts those chunks and
// the bytes the source lacks of its RIFF (so that the decoder finds a source cut short
// as short as it is), so that however long a block left out is, it is never read.
//
// What a view holds is bounded by its construction, whatever the picture holds: a
// JPEG's, PNG's, MNG's or JNG's walk goes along as the reader reads, and of the pieces
// the reader has passed the view holds a bounded number (it walks again from the start
// should the reader go back further); a WebP's pieces are no more than its size over
// 4 KiB (the reader reads all it is presented into memory anyway).
//
// The view's size is the presented length, known once its walk has reached the end
// (before that, the source's size, which the presented length never exceeds).

#include <QByteArray>
#include <QIODevice>

#include <memory>

namespace imaging::detail {

// Whether a picture whose first bytes are `head` is handed to a reader only through
// its view: a JPEG, PNG, MNG, JNG or WebP, as the one test of the first bytes tells
// them (PictureFormat.h). One that gets no view is not handed to Qt's readers at all.
bool needsReaderView(const QByteArray& head);

// Who is handed a view: a Qt reader, or ImageMagick's coder in the decoder process
// (which is also handed what a reader refuses, see above).
enum class ViewFor { Reader, Decoder };

// The view of the picture in `bytes` (when given) or in the regular file open on fd:
// the `size` bytes from `base` on (a picture inside a file; as many as the bytes hold),
// by the first bytes of the picture (head; read here when empty); null for a picture
// of any other format, or one that gets no view.
// The view is open for reading; it reads the source from the place the reader asks,
// and keeps neither the bytes nor the descriptor alive: the caller does.
std::unique_ptr<QIODevice> makeReaderView(const QByteArray* bytes, int fd, qint64 size, const QByteArray& head,
                                          qint64 base = 0, ViewFor use = ViewFor::Reader);

// Where the picture `index` (0-based) of an icon (ICO, CUR) in bytes or in the file open
// on fd (of `size` bytes) is a PNG: its place and length as the icon's directory gives
// them, the length cut at the end of the source. Qt's icon reader reads such a picture
// whole into memory and hands it to the PNG reader, text chunks and all; its view
// (makeReaderView from that place) is what the PNG reader is handed in its place.
// False when the icon has no such picture or it is no PNG (Qt's icon reader then reads
// it itself).
bool iconPngAt(const QByteArray* bytes, int fd, qint64 size, int index, qint64& at, qint64& length);

// Everything a view presents of a picture in memory or of the file open on fd, read
// through to its end (null when it gets no view), and the number of the source's bytes
// read to present it. For tests and benchmarks.
QByteArray readerViewBytes(const QByteArray* bytes, int fd, qint64* sourceRead = nullptr,
                           ViewFor use = ViewFor::Reader);

} // namespace imaging::detail
