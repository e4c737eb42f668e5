#include "productdb/clsDB235.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p;
    p.schema = 235;
    p.batchSize = 2000;
    p.deletionFailureReported = true;
    p.resetAfterCommittedBatch = true;
    p.writtenFilesChecked = true;
    p.subIdNamesChecked = true;
    return p;
}

} // namespace

const WriterProfile& clsDB235::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB235::clsDB235() : ProductDBWriter(schemaProfile()) {}
