// The process heap's rules for a program of hundreds of threads: how it
// gives memory back to the system, and which threads share a heap arena.
// Each is called once by a program's main, before any thread starts.
#ifndef NOVEL_PLATFORM_PROCESS_MEMORY_H_
#define NOVEL_PLATFORM_PROCESS_MEMORY_H_

// Blocks of 1 MiB and more come straight from the system and go straight
// back when freed, and free memory over 1 MiB at the top of the heap is
// returned. glibc would otherwise raise its threshold to the largest block
// freed so far: after one 20 MB page every later large page is carved from
// an arena and stays with the process, hundreds of MB held by chance.
void return_large_blocks_to_system();

// Every thread gets a heap arena of its own instead of sharing one of a few
// with other threads. For a program with a window: otherwise the GUI thread
// shares its arena with dozens of lower-priority pool workers, and when one
// of them is preempted while holding the arena's lock, the workers queued on
// it take the lock in turn, each after waiting for a processor, and the GUI
// thread waits behind them all. Costs memory while hundreds of workers run:
// each arena keeps some free space of its own.
void give_every_thread_its_own_heap();

// The main thread's heap grows 32 MiB at a time (pages are still only taken
// as they are touched) and keeps that much free at its top. For a program
// with a window: every growth of the heap waits for the lock on the process's
// address space, which hundreds of starting workers take in turn to map their
// stacks and heaps; growing 128 KiB at a time, the GUI thread meets that
// queue often.
void grow_main_heap_in_large_steps();

#endif  // NOVEL_PLATFORM_PROCESS_MEMORY_H_
