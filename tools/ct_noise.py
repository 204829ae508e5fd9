#!/usr/bin/python3
"""Measures what decides how well CT slices compress, for comparing made-up scans with real ones.

usage: tools/ct_noise.py FILE...

For each DICOM file (any transfer syntax pydicom can decode) it prints:
- the standard deviation of the difference between horizontally neighbouring pixels, in HU,
  over soft tissue (-100 to 150 HU) whose 5 x 5 neighbourhood is soft tissue too, so that
  edges do not count: the noise as a predictive coder sees it;
- the share of the image inside the body (above -500 HU);
- the bits per pixel of DCMTK's dcmcjpls (raw lossless JPEG-LS) on the file.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import pydicom


def hounsfield(ds):
    pixels = ds.pixel_array.astype(np.float64)
    return pixels * float(ds.get("RescaleSlope", 1)) + float(ds.get("RescaleIntercept", 0))


def soft_tissue_noise(hu):
    soft = (hu > -100) & (hu < 150)
    inner = soft.copy()
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            inner &= np.roll(np.roll(soft, dy, 0), dx, 1)
    both = inner[:, 1:] & inner[:, :-1]
    differences = (hu[:, 1:] - hu[:, :-1])[both]
    return float(np.std(differences)), int(differences.size)


def jpegls_bits_per_pixel(ds):
    # The pixels as they are stored, uncompressed, so that dcmcjpls can take any source.
    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "plain.dcm")
        packed = os.path.join(folder, "packed.dcm")
        ds.PixelData = ds.pixel_array.tobytes()
        ds["PixelData"].VR = "OW"
        ds.file_meta.TransferSyntaxUID = pydicom.uid.ExplicitVRLittleEndian
        ds.save_as(plain)
        subprocess.run(["dcmcjpls", "+pr", plain, packed], check=True)
        compressed = pydicom.dcmread(packed)
        return len(compressed.PixelData) * 8 / (ds.Rows * ds.Columns)


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in paths:
        ds = pydicom.dcmread(path)
        hu = hounsfield(ds)
        noise, count = soft_tissue_noise(hu)
        body = float(np.mean(hu > -500))
        print(f"{os.path.basename(path)}: {ds.Rows}x{ds.Columns}, "
              f"bits stored {ds.BitsStored}, signed {ds.PixelRepresentation}: "
              f"neighbour difference {noise:.2f} HU over {count} soft-tissue pairs, "
              f"body {body * 100:.0f}%, JPEG-LS {jpegls_bits_per_pixel(ds):.2f} bits/pixel")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
