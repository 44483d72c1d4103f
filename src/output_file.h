/* The outputs, as lock files are: each is opened once at set-up (how it
 * will be written is decided then), written, and then committed, when it
 * takes its name, or rolled back, when it leaves the old file as it was. */
#ifndef ZORBEL_OUTPUT_FILE_H
#define ZORBEL_OUTPUT_FILE_H

#include "console.h"
#include "settings.h"
#include "way_out.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

constexpr size_t staged_block = 1 << 16;  /* bytes written out at once */
constexpr size_t text_room_max = 128;     /* bytes one Output_room may take */

enum class Output_way {
    direct,    /* a device, a FIFO, a socket, standard output: written as the run goes */
    renamed,   /* the new file beside it takes the name */
    in_place,  /* the new image, once whole, is copied into the old file */
};

/* What became of an existing output at the end. */
enum class Output_state { untouched, replaced, unsure };

struct Output {
    std::string name;                  /* as given */
    Output_way way = Output_way::direct;
    Output_state state = Output_state::untouched;
    int folder = -1;                   /* the folder of the file the name reaches */
    std::string leaf;                  /* that file's name in its folder */
    int target = -1;                   /* the existing file, or the device, opened at set-up */
    mode_t mode = 0;                   /* permission bits the image has once it takes the name */
    gid_t group = 0;                   /* group of the file it replaces */
    bool keep_group = false;           /* whether it replaces one */
    bool standard_output = false;      /* the image goes to standard output */
    int fresh = -1;                    /* the new file beside it, or -1 */
    char fresh_name[cleanup_name_room] = {}; /* its name in the folder */
    int place = -1;                    /* its place in the run's list of outputs */
    New_files *new_files = nullptr;    /* that list's new files, this output's at its place */
    bool open = false;                 /* it holds its place: opened, not yet committed or rolled back */
    bool in_memory = false;            /* the new image is kept in memory, not in a new file */
    std::vector<char> memory;          /* which holds it then */
    int sink = -1;                     /* where the bytes go: the new file, or a copy of target */
    std::unique_ptr<char[]> staged;    /* bytes not yet written out, staged_block and room */
    size_t staged_length = 0;          /* always below staged_block between calls */
    bool failed = false;               /* a write has failed; error tells why */
    int error = 0;
};

/* Every output of a run: one list of outputs_max places, each output's
 * new file at its own place in new_files, which every ending removes. */
struct Outputs {
    Output place[outputs_max];
    New_files new_files;
};

bool Names_standard_output(const Console &console, const std::string &name);
bool Is_standard_output_file(const Console &console, const std::string &name);
bool Send_image_to_standard_output(Console &console, const std::string &name);
bool Name_gives_standard_output(const Console &console, const std::string &name);

bool Plan_output(const Console &console, const std::string &name, Output &plan);  /* for Output_open */
Output *Output_open(Outputs &outputs, const Console &console, const std::string &name);
Output *Open_output_or_end(Outputs &outputs, const Console &console, const std::string &name);
bool Output_bytes(Output &output, const char *bytes, size_t length);
bool Output_flush(Output &output);
void Output_rollback(Output &output);
void Write_out_direct_outputs(Outputs &outputs);
bool Outputs_reach_one_file(const Output &a, const Output &b);
void Commit_outputs_or_end(Output *const *outputs, int count);

/* Room for text_room_max bytes at the end of what is staged: the caller
 * puts its bytes there and passes how many to Output_put. There is always
 * that much room, since a full block is written out at once. */
inline char *Output_room(Output &output)
{
    return output.staged.get() + output.staged_length;
}

/* Take length (at most text_room_max) bytes put at Output_room. Returns
 * false once a write of the output has failed. */
inline bool Output_put(Output &output, size_t length)
{
    output.staged_length += length;
    if (output.staged_length < staged_block)
        return !output.failed;
    return Output_flush(output);
}

#endif
