// kline-lua-dissector BODY OUT: writes the Wireshark dissector kline.lua, the protocol tables of
// kline/ and the decoder's names as Lua tables, then the dissector's code from BODY. So Wireshark
// and kline-decode name every service, response code and PID from the same tables.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "decode/message.h"
#include "decode/pcapng_writer.h"
#include "kline/iso14230_3.h"
#include "kline/sae_j1979.h"

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

void Table(std::ostream& out, const char* name, std::span<const kline::NamedCode> rows) {
    out << "    " << name << " = {\n";
    for (const auto& row : rows)
        out << "        [" << int(row.code) << "] = " << Quoted(row.name) << ",\n";
    out << "    },\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kline-lua-dissector BODY OUT\n");
        return 2;
    }
    std::ifstream bodyFile(argv[1], std::ios::binary);
    std::stringstream body;
    body << bodyFile.rdbuf();
    if (!bodyFile) {
        std::fprintf(stderr, "kline-lua-dissector: cannot read %s\n", argv[1]);
        return 1;
    }

    std::ostringstream lua;
    lua << "-- kline.lua: the Wireshark dissector for kline-decode's pcapng files (generated).\n"
        << "-- Use: tshark -X lua_script:kline.lua -r capture.pcapng, or copy it into Wireshark's\n"
        << "-- personal Lua plugins folder.\n\n"
        << "local kline_tables = {\n";
    Table(lua, "services", kline::iso14230_3::Services());
    Table(lua, "response_codes", kline::iso14230_3::ResponseCodes());
    Table(lua, "obd_modes", kline::j1979::Modes());
    lua << "    obd_pids = {\n";
    for (const auto& pid : kline::j1979::Pids())
        lua << "        [" << int(pid.id) << "] = " << Quoted(pid.name) << ",\n";
    lua << "    },\n    kinds = {\n";
    for (auto kind = decode::MessageKind::Iso14230; kind <= decode::MessageKind::Raw;
         kind = static_cast<decode::MessageKind>(static_cast<int>(kind) + 1))
        lua << "        [" << int(decode::PcapngWriter::KindNumber(kind))
            << "] = " << Quoted(decode::KindName(kind)) << ",\n";
    lua << "    },\n";
    // The kinds the dissector takes apart, by the numbers the pcapng writer gives them.
    lua << "    kind_numbers = { iso14230 = "
        << int(decode::PcapngWriter::KindNumber(decode::MessageKind::Iso14230))
        << ", iso9141 = " << int(decode::PcapngWriter::KindNumber(decode::MessageKind::Iso9141))
        << ", raw = " << int(decode::PcapngWriter::KindNumber(decode::MessageKind::Raw)) << " },\n"
        << "    directions = { [0] = "
        << Quoted(decode::DirectionName(decode::Direction::TesterToEcu))
        << ", [1] = " << Quoted(decode::DirectionName(decode::Direction::EcuToTester)) << " },\n"
        << "    joined_flag = " << int(decode::PcapngWriter::kJoinedFlag) << ",\n"
        << "    split_flag = " << int(decode::PcapngWriter::kSplitFlag) << ",\n"
        << "}\n\n"
        << body.str();

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << lua.str();
    if (!out.flush()) {
        std::fprintf(stderr, "kline-lua-dissector: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
