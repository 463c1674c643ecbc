// The tests' one view of the updater: the steps of an update under their
// own names, and a reference to every run-state variable of one Romburn
// under the variable's own name, for the tests that set a state up, drive
// one step and read what it left. Only the tests and the fuzz targets (the
// same kind of check) include it; make lint checks that. Elsewhere the steps
// and the state are private to Romburn.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "driver/romburn.h"

namespace romburn::test {

class RomburnTestView {
public:
    explicit RomburnTestView(Romburn& program)
        : command_reg(program.command_reg),
          status_reg(program.status_reg),
          drvsel_reg(program.drvsel_reg),
          byteCtH_reg(program.byteCtH_reg),
          byteCtL_reg(program.byteCtL_reg),
          intReason_reg(program.intReason_reg),
          future_reg(program.future_reg),
          data_reg(program.data_reg),
          drvcnt_reg(program.drvcnt_reg),
          inputName(program.inputName),
          drv_parameter(program.drv_parameter),
          m_s_drv(program.m_s_drv),
          drv_kind(program.drv_kind),
          reset_byte_count_high(program.reset_byte_count_high),
          reset_byte_count_low(program.reset_byte_count_low),
          drive_revision(program.drive_revision),
          result(program.result),
          stop(program.stop),
          p_bin_fil(program.p_bin_fil),
          address(program.address),
          bk_f1(program.bk_f1),
          bk_f2(program.bk_f2),
          drive_name(program.drive_name),
          rom_size(program.rom_size),
          sum_amount(program.sum_amount),
          sum_data(program.sum_data),
          rom_version12(program.rom_version12),
          rom_version34(program.rom_version34),
          i(program.i),
          data_temp(program.data_temp),
          b_count(program.b_count),
          bi_count(program.bi_count),
          pointer(program.pointer),
          len(program.len),
          point1(program.point1),
          len_(program.len_),
          line(program.line),
          data1(program.data1),
          data2(program.data2),
          tmconst(program.tmconst),
          short_delay_passes(program.short_delay_passes),
          program_(program) {}

    // ---- the steps
    // driver
    void setInputPara(std::int16_t argc, const char* const* argv) { program_.setInputPara(argc, argv); }
    // device
    void drive_sel() { program_.drive_sel(); }
    void intOutINH() { program_.intOutINH(); }
    void busy_st_chk() { program_.busy_st_chk(); }
    void DRQ_asrt_chk() { program_.DRQ_asrt_chk(); }
    void err_st_chk() { program_.err_st_chk(); }
    void loop_timer() { program_.loop_timer(); }
    void loop_timer1() { program_.loop_timer1(); }
    void power_off_chk() { program_.power_off_chk(); }
    void wait_resetEnd() { program_.wait_resetEnd(); }
    // packet
    void issue_packet(const std::array<std::uint16_t, 6>& words) { program_.issue_packet(words); }
    void data_phase() { program_.data_phase(); }
    void data_recive() { program_.data_recive(); }
    void inquiry() { program_.inquiry(); }
    void display_datI() { program_.display_datI(); }
    void req_sense() { program_.req_sense(); }
    void display_data() { program_.display_data(); }
    // image
    void file_open1() { program_.file_open1(); }
    void seek_fil_p() { program_.seek_fil_p(); }
    void get_drv_name() { program_.get_drv_name(); }
    void get_type_size() { program_.get_type_size(); }
    void get_version() { program_.get_version(); }
    void cal_sum_data() { program_.cal_sum_data(); }
    void read_bin_data() { program_.read_bin_data(); }
    void file_close1() { program_.file_close1(); }
    bool image_steps() { return program_.image_steps(); }
    // flash
    void write_flash_cdb() { program_.write_flash_cdb(); }
    void data_write() { program_.data_write(); }
    void data_send() { program_.data_send(); }
    void result_disp() { program_.result_disp(); }

    // ---- the run state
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

private:
    Romburn& program_;
};

// The view of a program: run_state(program).power_off_chk(), or, for a
// test that reads much, RomburnTestView view = run_state(program) and
// view.data1 from then on.
inline RomburnTestView run_state(Romburn& program) { return RomburnTestView(program); }
inline RomburnTestView run_state(const std::unique_ptr<Romburn>& program) { return RomburnTestView(*program); }

}  // namespace romburn::test
