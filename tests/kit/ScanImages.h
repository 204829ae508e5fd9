#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace quillbox::test {

// Slices shaped as real scans are, for measuring what compression does to them; the flat or
// white-noise images of DicomFactory say nothing about that.
//
// How a CT slice is made (512 x 512, 12 bits stored, Rescale Intercept -1024):
// - outside the reconstruction circle the scanner's padding value (-1024 HU);
// - inside it air (-1000 HU) around an elliptical trunk whose outline changes slowly from
//   slice to slice, with a layer of fat (-100 HU) under the skin, muscle (50 HU), a liver
//   (60 HU) whose grey drifts smoothly, two lungs (-850 HU) crossed by vessels, a vertebra
//   with cortical (900 HU) and spongy bone (250 HU) and the patient table (curved, 200 HU);
//   edges are soft over about a pixel and a half, as a reconstruction blurs them;
// - noise of 11 HU standard deviation everywhere inside the circle, correlated between
//   neighbours as a standard soft-tissue kernel leaves it (neighbouring soft-tissue pixels
//   differ by about 9 HU), drawn anew for every slice.
// A signed CT slice (CtSigned) holds the same scan as a scanner that writes Hounsfield units
// directly does: 13 bits stored, Pixel Representation 1, negative values sign-extended to 16
// bits, Rescale Intercept 0, padding -2000.
// An MR slice (256 x 256, 12 bits stored, no rescale) holds a head: scalp, skull (dark),
// grey and white matter with a smooth coil shading, ventricles; noise of a few units with
// a Rician floor in the air around it.
enum class ScanKind { Ct, CtSigned, Mr };

// One slice's stored values, row by row; `slice` moves the anatomy a little and `seed`
// makes the noise (the same arguments give the same pixels).
std::vector<std::uint16_t> scanSlice(ScanKind kind, int slice, std::uint32_t seed);
int scanSliceSize(ScanKind kind);

// Writes `count` slices of one series of one made-up patient into `folder` as
// "<prefix>NNNN.dcm" (CT Image or MR Image Storage, explicit little endian) and returns
// their paths. Throws std::runtime_error when a file cannot be written.
QStringList writeScanSeries(const QString& folder, ScanKind kind, int count,
                            const QString& prefix = QStringLiteral("im"));

}  // namespace quillbox::test
