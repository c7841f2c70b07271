// A source file of a DVD title set as an opened input describes it, with its streams and
// the files on disk it is made of; and the set of a title set's files, which keeps the
// chapters and picture settings of the title set right when a file leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dvd/authoring/base_av_file.h"
#include "dvd/authoring/input_stream.h"
#include "storage/file_cluster.h"

namespace pelvor {

class TFFmpegInputFile;
class TImageProcessing;
class TImageProcessings;
class Tinput_titleset;
class Tinput_files;

// How long a photo shows when the user gives no time: long enough to look at it.
inline constexpr double kStillPictureSeconds = 5;

// A photo: a file an image reader opens ("image2", "png_pipe", ...) holding one picture and
// nothing else. It plays as a still shown for its file's duration, kStillPictureSeconds unless
// the user gives another. A numbered sequence of pictures lasts longer: it is a video.
bool IsLonePicture(const TFFmpegInputFile& file);

class Tinput_file : public TBase_av_file {
public:
    Tinput_file();
    ~Tinput_file() override;

    double aspect_ratio = 0; // the video's sample aspect ratio
    double frame_rate = 0;   // frames per second
    std::int64_t start_Dts = kNoTime;
    std::int64_t start_Pts = kNoTime;
    bool Sync_Ok = true;
    std::int32_t real_frame_rate = 0;
    std::int32_t real_frame_rate_base = 1;
    double start_time = 0;
    // Seconds from the start of the file's timeline (its earliest timestamp: a decoding time
    // ahead of the first picture with B-frames, or a sound starting first) to its first
    // picture; where a later file's chapter starts depends on it.
    double first_picture_offset = 0;
    bool Active = true;

    TFileCluster& File_Cluster() const { return *FFile_Cluster; }
    Tinput_streams& streams() const { return *Fstreams; }

    // Fills the file from an opened input: names, members, duration, streams.
    void Assign_mm(TFFmpegInputFile& Src);
    // The published values, members and streams; not Active.
    void Assign(const Tinput_file& source);

    TBase_stream* Getbase_stream(int index) const override;
    int base_stream_count() const override;

    double dtDuration() const;
    double one_frame_duration() const;
    Tinput_titleset* Owner_segment() const;
    int Next_Queue_ID() const;
    int video_stream_count() const;
    Tinput_stream* Getvideo_stream(int index) const;
    bool has_interlaced_video() const;
    // Every stream unusable, left out or unmapped (also a file without streams).
    bool Unused() const;
    TImageProcessing* video_processor() const;
    // The first member file that cannot be read; none when all can.
    TFileAtom* find_bad_file() const;
    std::string getstream_info_value(int kind) const override;
    // Positions decide what follows a file: any input may.
    bool Accept_next(const TFFmpegInputFile& Src) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::unique_ptr<TFileCluster> FFile_Cluster;
    std::unique_ptr<Tinput_streams> Fstreams;
};

class Tinput_files : public TBase_av_files {
public:
    Tinput_files(TPersistent* owner, TTitleset_output* output);

    // The title set's picture settings; not owned.
    TImageProcessings* processors = nullptr;

    Tinput_file* GetFiles(int index) const { return static_cast<Tinput_file*>(Getav_Files(index)); }
    void SetFiles(int index, const Tinput_file& value);
    Tinput_file& Add() { return static_cast<Tinput_file&>(AddItem()); }
    Tinput_file* Find_File(const std::string& name) const;
    TFileAtom* Find_bad_file() const;
    // Removes the file; when it was alone at its position, the chapters inside its span go
    // and later ones move back, and a last file takes its picture settings along.
    void Remove_file(int index);
    int Remove_Unused();
    void Assign(const Tinput_files& source);
};

} // namespace pelvor
