// The record of each run that the medium appends to ROMBURN.LOG on the
// floppy: its contents (when, which drive and image, romburn's transcript
// and notes, the verdict, the status) in CR LF lines, written after the run
// and before the result is said, and one line when it cannot be written.
#include <string>

#include <gtest/gtest.h>

#include "support/medium_screens.h"

namespace romburn::test {
namespace {

struct RecordedMedium {
    RecordedMedium() : system(with_fault()) {
        dir.write("QX200.BIN", sample_image("2.00"));
        system.add_place(dir.path().string(), "on the floppy");
    }
    static sim::SimSetup with_fault() {
        sim::SimSetup setup;
        setup.drive.fault = sim::Fault::WriteFails;
        return setup;
    }
    ImageDir dir;
    FakeMediumSystem system;
};

TEST(MediumRecord, EachRunIsAppendedBeforeItsResultIsSaid) {
    RecordedMedium medium;
    medium.system.set_floppy_record();
    medium.system.type("1\r\rYES\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string& record = medium.system.record();
    const std::string head = std::string("==== ROMBURN ") + ROMBURN_VERSION + " boot medium, a run at ";
    ASSERT_TRUE(record.starts_with(head)) << record;
    const std::size_t clock_end = record.find(" by the PC's clock\r\n");
    ASSERT_NE(clock_end, std::string::npos);
    // The PC's clock as a date and time: "1970-01-01 00:00:07".
    EXPECT_EQ(clock_end - head.size(), 19u) << record;
    EXPECT_EQ(record.substr(clock_end),
              " by the PC's clock\r\n"
              "drive:    secondary master (/SM), ROMBURN SIM CD-ROM QX728, version 1.00 before\r\n"
              "image:    QX200.BIN, 65536 bytes, byte sum 0xAAAD, version 2.00\r\n"
              "transcript:\r\n"
              "Flash Rom write program Revision : '97 Apr.21\r\n"
              "Old F/W Version =  1.00\r\n"
              "Calculating!\r\n"
              "Executing!\r\n"
              "Flash Rom Write 41h ERR!!\r\n"
              ": Reqest Sense data is \r\n"
              "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 1415 1617 1819 1A1B 1C1D 1E1F\r\n"
              "7000 0400 0000 000a 0000 0000 0c00 0000 0000 \r\n"
              "notes:\r\n"
              "romburn: the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)\r\n"
              "romburn: the drive ended the write with status 41h after taking 16 of the image's 16 blocks; "
              "it did not say it refused the command, so its firmware may be incomplete: keep the drive "
              "powered and run the update again with the same image.\r\n"
              "firmware: unknown\r\n"
              "exit status: 65\r\n");
    // Appended once, after romburn's last line and before the verdict.
    ASSERT_EQ(medium.system.serial_at_appends().size(), 1u);
    const std::string& before = medium.system.serial_at_appends()[0];
    EXPECT_NE(before.find("Flash Rom Write 41h ERR!!\n"), std::string::npos);
    EXPECT_EQ(before.find("romburn firmware: "), std::string::npos);
    EXPECT_TRUE(
        medium.system.serial().ends_with("This run's record was added to ROMBURN.LOG on the floppy.\n"
                                         "Press a key to go back to the start. "))
        << medium.system.serial();
}

TEST(MediumRecord, AFloppyThatRefusesTheWriteGetsOneLineAndNothingElseChanges) {
    RecordedMedium medium;
    medium.system.set_floppy_record("the floppy is write-protected");
    medium.system.type("1\r\rYES\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    EXPECT_EQ(medium.system.record(), "");
    EXPECT_TRUE(medium.system.serial().ends_with(
        "romburn firmware: unknown\n"
        "romburn exit status: 65\n"
        "The drive's firmware is unknown: it may be incomplete. Keep the drive and the PC\n"
        "switched on and run the update again with the same image. If it fails again,\n"
        "leave the drive as it is and ask its maker: a drive with incomplete firmware may\n"
        "not start.\n"
        "The record could not be written to ROMBURN.LOG on the floppy: the floppy is\n"
        "write-protected.\n"
        "Press a key to go back to the start. "))
        << medium.system.serial();
}

TEST(MediumRecord, NothingIsWrittenBeforeARunNorWithoutOne) {
    RecordedMedium medium;
    medium.system.set_floppy_record();
    // A look at the lists and the confirmation, then NO and OFF.
    medium.system.type("1\r\rno\roff\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    EXPECT_TRUE(medium.system.serial_at_appends().empty());
    EXPECT_EQ(medium.system.record(), "");
}

}  // namespace
}  // namespace romburn::test
