// Leaks a DICOM object of its own when asked ("leak"), and frees it otherwise: with the test
// programs' sanitizer settings, the first run must end in a leak report and the second must
// not, whatever the toolkit keeps for the life of the process.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstring>

int main(int argc, char** argv) {
    const bool leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
    auto* file = new DcmFileFormat();
    file->getDataset()->putAndInsertString(DCM_PatientName, "Probe^Leak");
    if (!leak) {
        delete file;
    }
    file = nullptr;  // from here on only the heap knows the object
    return 0;
}
