#pragma once

#include <QString>

#include <memory>

// One listed input file. Records are shared between the file list and a run's snapshot,
// so a record removed from the list stays alive while a run still holds it.
class MediaFile {
public:
    const QString &fileName() const { return fileName_; }
    const QString &duration() const { return duration_; }
    const QString &targetFormat() const { return targetFormat_; }
    const QString &status() const { return status_; }
    const QString &fullPath() const { return fullPath_; }
    const QString &partPath() const { return partPath_; }

    void setFileName(const QString &v) { fileName_ = v; }
    void setDuration(const QString &v) { duration_ = v; }
    void setTargetFormat(const QString &v) { targetFormat_ = v; }
    void setStatus(const QString &v) { status_ = v; }
    void setFullPath(const QString &v) { fullPath_ = v; }
    void setPartPath(const QString &v) { partPath_ = v; }

    // Why the last conversion of this file failed, in the encoder's own words; shown with
    // the status, not one of the record's keys.
    const QString &statusDetail() const { return statusDetail_; }
    void setStatusDetail(const QString &v) { statusDetail_ = v; }

    // Where the last conversion of this file wrote its output; empty before any.
    const QString &outputPath() const { return outputPath_; }
    void setOutputPath(const QString &v) { outputPath_ = v; }

    // Sets fullPath, fileName and partPath from a path.
    void parseFilePath(const QString &path);

    // The field whose name is the key; empty text for any other key.
    QString valueForKey(const QString &key) const;

private:
    QString fileName_;
    QString duration_;
    QString targetFormat_;
    QString status_;
    QString fullPath_;
    QString partPath_;
    QString statusDetail_;
    QString outputPath_;
};

using MediaFilePtr = std::shared_ptr<MediaFile>;
