#pragma once

// How one transfer run of a worker ended. The numbers are the ones the FTP
// and SFTP operations have always answered.
enum class TransferOutcome : int { done = 0, failed = -1, cancelled = -2 };
