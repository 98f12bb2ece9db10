#pragma once
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "TestContainer.h"

namespace quilltest {

// A fresh container in which a test writes its picture files.
class ImageFileTest : public TestContainer {
protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = containerRoot() + "/" + name;
        images::writeFile(path, bytes);
        return path;
    }
};

}  // namespace quilltest
