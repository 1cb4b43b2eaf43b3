// A job's rename is answered a moment after the field shows the new name.
// A second rename made meanwhile (typed, then typed back) is judged against
// the name asked for last, not the job's name from before the first answer:
// judged against that, a rename back to the old name was taken for no change
// and dropped, and the first answer then put the discarded name on the job.
// Renames go to the program one after the other, so their answers come back
// in the order they were asked.

export class JobRenamer {
  // send(jobId, name) → promise of the renamed job's answer.
  constructor(send) {
    this.send = send;
    this.asked = null;  // { jobId, name } while a rename is unanswered
    this.queue = Promise.resolve();
  }

  // The promise of the rename's answer, or undefined when `text` asks for no
  // change of the job with `jobId` whose stored name is `storedName`.
  rename(jobId, storedName, text) {
    const name = text.trim();
    const current = this.asked?.jobId === jobId ? this.asked.name : storedName;
    if (name === '' || name === current) return undefined;
    const asked = { jobId, name };
    this.asked = asked;
    const answer = this.queue.then(() => this.send(jobId, text));
    const settled = () => { if (this.asked === asked) this.asked = null; };
    this.queue = answer.then(settled, settled);
    return answer;
  }
}
