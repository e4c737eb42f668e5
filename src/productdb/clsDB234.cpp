#include "productdb/clsDB234.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p;
    p.schema = 234;
    p.batchSize = 2000;
    p.deletionFailureReported = true;
    p.resetAfterCommittedBatch = true;
    p.writtenFilesChecked = true;
    p.subIdNamesChecked = true;
    return p;
}

} // namespace

const WriterProfile& clsDB234::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB234::clsDB234() : ProductDBWriter(schemaProfile()) {}
