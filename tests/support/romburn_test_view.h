// The tests' one view of the updater's run state: a reference to every
// run-state variable of one Romburn, under the variable's own name, for
// the tests that set a state up before a procedure and read what it left.
// Nothing outside the tests (and the fuzz targets, the same kind of check)
// includes it; the run state is private to Romburn otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "driver/romburn.h"

namespace romburn::test {

class RomburnTestView {
public:
    explicit RomburnTestView(Romburn& prog)
        : command_reg(prog.command_reg),
          status_reg(prog.status_reg),
          drvsel_reg(prog.drvsel_reg),
          byteCtH_reg(prog.byteCtH_reg),
          byteCtL_reg(prog.byteCtL_reg),
          intReason_reg(prog.intReason_reg),
          future_reg(prog.future_reg),
          data_reg(prog.data_reg),
          drvcnt_reg(prog.drvcnt_reg),
          inputName(prog.inputName),
          drv_parameter(prog.drv_parameter),
          m_s_drv(prog.m_s_drv),
          drv_kind(prog.drv_kind),
          reset_byte_count_high(prog.reset_byte_count_high),
          reset_byte_count_low(prog.reset_byte_count_low),
          drive_revision(prog.drive_revision),
          result(prog.result),
          stop(prog.stop),
          p_bin_fil(prog.p_bin_fil),
          address(prog.address),
          bk_f1(prog.bk_f1),
          bk_f2(prog.bk_f2),
          drive_name(prog.drive_name),
          rom_size(prog.rom_size),
          sum_amount(prog.sum_amount),
          sum_data(prog.sum_data),
          rom_version12(prog.rom_version12),
          rom_version34(prog.rom_version34),
          i(prog.i),
          data_temp(prog.data_temp),
          b_count(prog.b_count),
          bi_count(prog.bi_count),
          pointer(prog.pointer),
          len(prog.len),
          point1(prog.point1),
          len_(prog.len_),
          line(prog.line),
          data1(prog.data1),
          data2(prog.data2),
          tmconst(prog.tmconst),
          short_delay_passes(prog.short_delay_passes) {}

    std::uint16_t& command_reg;
    std::uint16_t& status_reg;
    std::uint16_t& drvsel_reg;
    std::uint16_t& byteCtH_reg;
    std::uint16_t& byteCtL_reg;
    std::uint16_t& intReason_reg;
    std::uint16_t& future_reg;
    std::uint16_t& data_reg;
    std::uint16_t& drvcnt_reg;
    std::array<char, 13>& inputName;
    std::array<char, 5>& drv_parameter;
    char& m_s_drv;
    char& drv_kind;
    std::uint8_t& reset_byte_count_high;
    std::uint8_t& reset_byte_count_low;
    std::array<char, 5>& drive_revision;
    std::uint8_t& result;
    std::uint8_t& stop;
    FileStream& p_bin_fil;
    std::uint32_t& address;
    std::uint16_t& bk_f1;
    std::uint16_t& bk_f2;
    std::uint16_t& drive_name;
    std::uint16_t& rom_size;
    std::uint32_t& sum_amount;
    std::uint16_t& sum_data;
    std::uint16_t& rom_version12;
    std::uint16_t& rom_version34;
    std::uint32_t& i;
    WordCursor& data_temp;
    std::uint16_t& b_count;
    std::uint16_t& bi_count;
    WordCursor& pointer;
    std::uint16_t& len;
    WordCursor& point1;
    std::uint16_t& len_;
    std::uint16_t& line;
    Buffer& data1;
    Buffer& data2;
    volatile std::int16_t& tmconst;
    std::uint32_t& short_delay_passes;
};

// The view of a program: run_state(prog).data1, run_state(program).rom_size = ...
inline RomburnTestView run_state(Romburn& prog) { return RomburnTestView(prog); }
inline RomburnTestView run_state(const std::unique_ptr<Romburn>& prog) { return RomburnTestView(*prog); }

}  // namespace romburn::test
