// Where the tests find the programs and files built or kept beside them.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <string>

#include "base/build_info.h"

namespace tessory::test {

// tessory-cli, built next to the test executables' folder.
inline QString cli_path() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../tessory-cli");
}

// The small Real-ESRGAN-shaped model the tiling tests run.
inline std::string tiny_model_path() { return tessory_source_dir() + "/tests/data/tiny_x4.onnx"; }

}  // namespace tessory::test
