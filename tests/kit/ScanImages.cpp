#include "kit/ScanImages.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kit/DicomFactory.h"

namespace quillbox::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64: fast, and the same sequence on every machine.
class Noise {
  public:
    // The seed goes through the mixer first: started at seed * step, the streams of
    // neighbouring seeds would be the same numbers one draw apart, and slice i + 2 would carry
    // slice i's noise moved by one pixel.
    explicit Noise(std::uint64_t seed) : state_(mixed(seed ^ 0x2545F4914F6CDD1Dull)) {}
    double uniform() { return (double(mixed(state_ += kStep) >> 11) + 0.5) / double(1ull << 53); }
    double gauss() {
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * kPi * uniform());
    }

  private:
    static constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;
    static std::uint64_t mixed(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// How far a reconstruction spreads its noise over neighbouring pixels: a binomial kernel
// applied along rows and columns.
struct Smoothing {
    std::vector<double> kernel;
    // The part of the white noise's standard deviation one pass keeps: sqrt(sum of squares).
    double kept() const {
        double sum = 0;
        for (const double k : kernel) {
            sum += k * k;
        }
        return std::sqrt(sum);
    }
};

// A standard soft-tissue CT kernel at 0.7 mm pixels: neighbours correlate by about two
// thirds, so 11 HU of noise differ by about 9 HU from pixel to pixel, as in real scans.
const Smoothing kCtKernel{{1 / 4.0, 2 / 4.0, 1 / 4.0}};
// MR magnitude images are smoother over about two pixels.
const Smoothing kMrKernel{{1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0}};

// A field of Gaussian noise of standard deviation `sigma`, smoothed by `smoothing`.
std::vector<double> correlatedNoise(int size, double sigma, std::uint32_t seed,
                                    const Smoothing& smoothing) {
    const double white = sigma / (smoothing.kept() * smoothing.kept());
    const long reach = long(smoothing.kernel.size() / 2);
    Noise noise(seed);
    const long n = size;
    std::vector<double> field(size_t(n * n));
    for (double& value : field) {
        value = white * noise.gauss();
    }
    const auto clampIndex = [n](long v) { return std::clamp(v, 0L, n - 1); };
    const auto tap = [&](long i) { return smoothing.kernel[size_t(i + reach)]; };
    std::vector<double> rows(field.size());
    for (long y = 0; y < n; ++y) {
        for (long x = 0; x < n; ++x) {
            double sum = 0;
            for (long i = -reach; i <= reach; ++i) {
                sum += tap(i) * field[size_t(y * n + clampIndex(x + i))];
            }
            rows[size_t(y * n + x)] = sum;
        }
    }
    for (long y = 0; y < n; ++y) {
        for (long x = 0; x < n; ++x) {
            double sum = 0;
            for (long i = -reach; i <= reach; ++i) {
                sum += tap(i) * rows[size_t(clampIndex(y + i) * n + x)];
            }
            field[size_t(y * n + x)] = sum;
        }
    }
    return field;
}

// 1 inside an ellipse, 0 outside, with an edge about 1.5 pixels wide.
struct Ellipse {
    double cx, cy, a, b;
    double inside(double x, double y) const {
        const double dx = x - cx;
        const double dy = y - cy;
        const double k = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
        if (k < 1e-9) {
            return 1.0;
        }
        const double rho = std::sqrt(dx * dx + dy * dy);
        const double distance = rho / k - rho;  // to the outline along the ray, in pixels
        return std::clamp(0.5 + distance / 1.5, 0.0, 1.0);
    }
};

double mix(double outside, double inside, double weight) {
    return outside + (inside - outside) * weight;
}

// Hounsfield units of one CT pixel inside the reconstruction circle.
double ctTissue(double x, double y, double s, double z) {
    const double c = s / 2;
    const double breathe = 1.0 + 0.04 * std::sin(z * 0.021);
    const Ellipse trunk{c, c * 1.02, 0.40 * s * breathe, 0.29 * s};
    const Ellipse muscle{c, c * 1.02, 0.40 * s * breathe - 11, 0.29 * s - 9};
    const double lungScale = std::clamp(1.0 - z / 420.0, 0.2, 1.0);
    const Ellipse lungRight{c - 0.17 * s, c * 0.93, 0.12 * s * lungScale, 0.17 * s * lungScale};
    const Ellipse lungLeft{c + 0.17 * s, c * 0.93, 0.11 * s * lungScale, 0.16 * s * lungScale};
    const Ellipse liver{c - 0.13 * s, c * 1.05, 0.19 * s * (1.2 - lungScale), 0.15 * s};
    const Ellipse vertebra{c, c * 1.34, 0.050 * s, 0.045 * s};
    const Ellipse spongy{c, c * 1.34, 0.050 * s - 5, 0.045 * s - 5};
    const Ellipse canal{c, c * 1.21, 0.018 * s, 0.016 * s};
    const Ellipse aorta{c + 0.03 * s, c * 1.17, 0.022 * s, 0.022 * s};

    double hu = -1000.0;
    // The table: a curved bar under the back.
    const double tableTop = c * 1.62 + 0.0006 * (x - c) * (x - c);
    hu = mix(hu, 200.0,
             std::clamp(0.5 + (y - tableTop) / 1.5, 0.0, 1.0) *
                 std::clamp(0.5 + (tableTop + 9 - y) / 1.5, 0.0, 1.0));
    hu = mix(hu, -100.0 + 8 * std::sin(x * 0.05), trunk.inside(x, y));
    const double soft = 50.0 + 6 * std::sin(x * 0.031 + z * 0.01) * std::cos(y * 0.027);
    hu = mix(hu, soft, muscle.inside(x, y));
    hu = mix(hu, 60.0 + 9 * std::sin(x * 0.04) * std::cos(y * 0.035 + z * 0.02),
             liver.inside(x, y) * muscle.inside(x, y));
    // Vessels in the lungs show as small bright dots and streaks.
    const double vessels =
        600.0 * std::pow(std::max(0.0, std::sin(x * 0.23 + z * 0.07) * std::sin(y * 0.19)), 8);
    const double lung = -850.0 + 25 * std::sin(y * 0.02) + vessels;
    hu = mix(hu, lung, std::max(lungRight.inside(x, y), lungLeft.inside(x, y)));
    hu = mix(hu, 180.0, aorta.inside(x, y));
    hu = mix(hu, 900.0, vertebra.inside(x, y));
    hu = mix(hu, 250.0 + 30 * std::sin(x * 0.3) * std::sin(y * 0.3), spongy.inside(x, y));
    hu = mix(hu, 10.0, canal.inside(x, y));
    return hu;
}

// Soft-tissue noise of a real scanner's standard kernel, in HU.
constexpr double kCtNoiseHu = 11.0;

// Unsigned: stored = HU + 1024 in 12 bits, padding 0. Signed: stored = HU in 13 bits with
// the sign extended to 16, padding -2000, as many scanners write CT.
std::vector<std::uint16_t> ctSlice(int slice, std::uint32_t seed, bool signedValues) {
    const int size = 512;
    const std::vector<double> noise = correlatedNoise(size, kCtNoiseHu, seed, kCtKernel);
    std::vector<std::uint16_t> pixels(size_t(size) * size_t(size));
    const double c = size / 2.0;
    const long offset = signedValues ? 0 : 1024;
    const long lowest = signedValues ? -4096 : 0;
    const long highest = 4095;
    const auto stored = [](long value) { return std::uint16_t(std::int16_t(value)); };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t i = size_t(y) * size_t(size) + size_t(x);
            const double dx = x + 0.5 - c;
            const double dy = y + 0.5 - c;
            if (dx * dx + dy * dy > c * c) {
                pixels[i] = stored(signedValues ? -2000 : 0);
                continue;
            }
            const double hu = ctTissue(x + 0.5, y + 0.5, size, slice) + noise[i];
            pixels[i] = stored(std::clamp(std::lround(hu) + offset, lowest, highest));
        }
    }
    return pixels;
}

double mrTissue(double x, double y, double s, double z) {
    const double c = s / 2;
    const double scale = std::clamp(1.0 - std::abs(z - 60) / 160.0, 0.4, 1.0);
    const Ellipse head{c, c, 0.36 * s * scale, 0.44 * s * scale};
    const Ellipse skull{c, c, 0.36 * s * scale - 5, 0.44 * s * scale - 5};
    const Ellipse brain{c, c, 0.36 * s * scale - 9, 0.44 * s * scale - 9};
    const Ellipse ventricleLeft{c - 0.05 * s, c - 0.02 * s, 0.03 * s, 0.10 * s * scale};
    const Ellipse ventricleRight{c + 0.05 * s, c - 0.02 * s, 0.03 * s, 0.10 * s * scale};
    // Folds: the white matter's outline waves around the brain's.
    const double angle = std::atan2(y - c, x - c);
    const double fold = 5.0 * std::sin(9 * angle + z * 0.15);
    const Ellipse white{c, c, 0.36 * s * scale - 22 + fold, 0.44 * s * scale - 22 + fold};

    double value = 0.0;
    value = mix(value, 1100.0, head.inside(x, y));  // scalp fat
    value = mix(value, 60.0, skull.inside(x, y));
    value = mix(value, 650.0, brain.inside(x, y));
    value = mix(value, 900.0, white.inside(x, y));
    value = mix(value, 250.0, std::max(ventricleLeft.inside(x, y), ventricleRight.inside(x, y)));
    // The receive coil's shading: brighter near the back of the head.
    const double shading = 1.0 + 0.25 * (y - c) / s + 0.08 * std::cos(x * kPi / s);
    return value * shading;
}

std::vector<std::uint16_t> mrSlice(int slice, std::uint32_t seed) {
    const int size = 256;
    const std::vector<double> real = correlatedNoise(size, 5.0, seed, kMrKernel);
    const std::vector<double> imaginary = correlatedNoise(size, 5.0, seed ^ 0x5bd1e995u, kMrKernel);
    std::vector<std::uint16_t> pixels(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t i = size_t(y) * size_t(size) + size_t(x);
            // A magnitude image: air shows the Rician floor of the noise, not zero.
            const double signal = mrTissue(x + 0.5, y + 0.5, size, slice) + real[i];
            const double magnitude = std::sqrt(signal * signal + imaginary[i] * imaginary[i]);
            pixels[i] = std::uint16_t(std::clamp(std::lround(magnitude), 0L, 4095L));
        }
    }
    return pixels;
}

void describeAsMr(DcmItem& data) {
    data.putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    data.putAndInsertString(DCM_Modality, "MR");
    data.putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\M\\ND");
    data.putAndInsertString(DCM_SeriesDescription, "T1 axial");
    data.putAndInsertString(DCM_WindowCenter, "600");
    data.putAndInsertString(DCM_WindowWidth, "1200");
    data.putAndInsertString(DCM_PixelSpacing, "0.9\\0.9");
    delete data.remove(DCM_RescaleIntercept);
    delete data.remove(DCM_RescaleSlope);
}

void describeAsSignedCt(DcmItem& data) {
    data.putAndInsertUint16(DCM_BitsStored, 13);
    data.putAndInsertUint16(DCM_HighBit, 12);
    data.putAndInsertUint16(DCM_PixelRepresentation, 1);
    data.putAndInsertString(DCM_RescaleIntercept, "0");
    // Pixel Padding Value takes the pixels' own type: signed here.
    data.putAndInsertSint16(DcmTag(DCM_PixelPaddingValue, EVR_SS), -2000);
}

}  // namespace

int scanSliceSize(ScanKind kind) {
    return kind == ScanKind::Mr ? 256 : 512;
}

std::vector<std::uint16_t> scanSlice(ScanKind kind, int slice, std::uint32_t seed) {
    switch (kind) {
        case ScanKind::Ct:
            return ctSlice(slice, seed, false);
        case ScanKind::CtSigned:
            return ctSlice(slice, seed, true);
        case ScanKind::Mr:
            break;
    }
    return mrSlice(slice, seed);
}

QStringList writeScanSeries(const QString& folder, ScanKind kind, int count,
                            const QString& prefix) {
    QDir().mkpath(folder);
    CtImageOptions options;
    options.patientName = QStringLiteral("Scan^Example");
    options.patientId = QStringLiteral("SCAN-0001");
    options.studyInstanceUid = newTestUid();
    options.seriesInstanceUid = newTestUid();
    options.rows = scanSliceSize(kind);
    options.columns = scanSliceSize(kind);
    QStringList written;
    for (int i = 1; i <= count; ++i) {
        options.pixelSeed = std::uint32_t(i);
        const std::vector<std::uint16_t> pixels = scanSlice(kind, i, std::uint32_t(i));
        options.extend = [&pixels, kind](DcmItem& data) {
            data.putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
            if (kind == ScanKind::Mr) {
                describeAsMr(data);
            } else if (kind == ScanKind::CtSigned) {
                describeAsSignedCt(data);
            }
        };
        const QString name = prefix + QStringLiteral("%1.dcm").arg(i, 4, 10, QLatin1Char('0'));
        written << writeCtImage(QDir(folder).filePath(name), options).path;
    }
    return written;
}

}  // namespace quillbox::test
